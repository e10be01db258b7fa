#include "msgbase/BBS_MSGBASE_JAM.h"

#include <cstring>
#include <new>

#include "data/BBS_RECORDS.h"
#include "foundation/m_DateTime.h"

TMSGBASEJAM* TMSGBASEJAM::INIT() { return new (std::nothrow) TMSGBASEJAM(); }

void TMSGBASEJAM::DONE() { delete this; }

void TMSGBASEJAM::SETMSGPATH(const std::string& Path) { MsgPath = Path.substr(0, 124); }

void TMSGBASEJAM::SETTEMPFILE(const std::string& FileName) { TempFile = FileName; }

uint8_t TMSGBASEJAM::OPENMSGBASE() {
    HdrFile.Assign(MsgPath + ".jhr");
    if (!IORESET(HdrFile, 1, fmRWDenyNone)) return static_cast<uint8_t>(IOCODE);
    int32_t done = 0;
    if (!IOBLOCKREAD(HdrFile, &BaseHeader, sizeof(BaseHeader), done) || done != sizeof(BaseHeader)) {
        HdrFile.Close();
        return static_cast<uint8_t>(IOCODE ? IOCODE : IO_READPASTEND);
    }
    TxtFile.Assign(MsgPath + ".jdt");
    if (!IORESET(TxtFile, 1, fmRWDenyNone)) {
        HdrFile.Close();
        return static_cast<uint8_t>(IOCODE);
    }
    IdxFile.Assign(MsgPath + ".jdx");
    if (!IORESET(IdxFile, 8, fmRWDenyNone)) {
        HdrFile.Close();
        TxtFile.Close();
        return static_cast<uint8_t>(IOCODE);
    }
    return 0;
}

void TMSGBASEJAM::CLOSEMSGBASE() {
    HdrFile.Close();
    TxtFile.Close();
    IdxFile.Close();
}

bool TMSGBASEJAM::CREATEBASE() {
    JAMHDRINFO h{};
    std::memcpy(h.Signature, "JAM", 4);
    h.DateCreated = CURDATEUNIX();
    h.PasswordCRC = 0xFFFFFFFFu;
    h.BaseMsgNum = 1;
    TBinFile f(MsgPath + ".jhr");
    if (!IOREWRITE(f, 1, fmRWDenyNone)) return false;
    int32_t done = 0;
    bool ok = IOBLOCKWRITE(f, &h, sizeof(h), done) && done == sizeof(h);
    ok = f.Close() == IO_OK && ok;
    for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
        TBinFile e(MsgPath + ext);
        ok = IOREWRITE(e, 1, fmRWDenyNone) && e.Close() == IO_OK && ok;
    }
    if (ok) BaseHeader = h;
    return ok;
}

std::string TMSGBASEJAM::GETFROM() { return {}; }

uint8_t MBASEOPENCREATE(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase,
                        const std::string& TempPath) {
    Base = TMSGBASEJAM::INIT();
    if (!Base) return IO_ACCESSDENIED;
    Base->SETMSGPATH(MBase.Path.str() + MBase.FileName.str());
    Base->SETTEMPFILE(TempPath + "msgbuf.tmp");
    uint8_t code = Base->OPENMSGBASE();
    if (code != 0) {
        const uint8_t first = code;
        code = Base->CREATEBASE() ? Base->OPENMSGBASE() : first;
    }
    if (code != 0) {
        Base->DONE();
        Base = nullptr;
    }
    return code;
}
