/*
 * Carries out a caller's file transfers, reads back how they went, and maps the file base numbers
 * a caller types to records. EXECUTEPROTOCOL picks a send or receive command and hands it to the
 * built-in protocols or to an external program. Both routes report through one log in the
 * session's temp folder, which DSZSEARCH and DSZGETFIRSTFILE read afterwards. A true result from
 * EXECUTEPROTOCOL therefore means that the protocol step was reached, and the log tells which
 * files arrived.
 */
#include "filebase/BBS_FileBase.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "filebase/M_PROT_XMODEM.h"
#include "filebase/M_PROT_YMODEM.h"
#include "filebase/M_PROT_ZMODEM.h"
#include "foundation/Lib_Socket.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

TFileBase::TFileBase(TBBSCore* Owner_) : Owner(Owner_) { RESETFILEDATA(); }

TFileBase::~TFileBase() = default;

// The entries of BatchQueue stay as they are; the zero count alone marks the queue as empty.
void TFileBase::RESETFILEDATA() {
    CurrentBase.Name = "None";
    CurrentGroup.Name = "None";
    BatchCount = 0;
}

namespace {
// How long the caller's program gets to leave its transfer.
constexpr int SettleMs = 1000;
}  // namespace

// XFERRESULT builds this same name from SESSION, so the two must change together or results of
// built-in transfers will not be found.
std::string TFileBase::XferLog() const { return Owner->TempPath + "xfer.log"; }

// ---- Running a protocol ---------------------------------------------------------

bool TFileBase::EXECUTEPROTOCOL(uint8_t Mode, const std::string& Path, bool NoPrompt) {
    TBBSIO& io = *Owner->IO;
    if (Owner->LocalMode) {
        io.OUTFULLLN(Owner->GETPROMPT(63));
        return false;
    }
    if (!NoPrompt) {
        io.PromptInfo[1] = CurrentProtocol.Desc.str();
        // The first character of prompt 65 is an extra key to go on, the second is the key to
        // cancel, and the shown text starts at the fourth. Enter always goes on and Escape always
        // cancels.
        std::string p = Owner->GETPROMPT(65);
        std::string keys = "\r\x1b";
        if (p.size() > 0) keys += p[0];
        if (p.size() > 1) keys += p[1];
        io.OUTFULL(p.size() > 3 ? p.substr(3) : std::string());
        uint8_t key = io.ONEKEY(keys, true);
        if (key == 27 || (p.size() > 1 && key == static_cast<uint8_t>(p[1]))) return false;
        if (Owner->ShutDown) return false;
    }
    SETNODEACTION(Owner->GETPROMPT(351), false);
    // Any mode other than the two receive modes takes the send command.
    std::string command = (Mode == xferRecvFolder || Mode == xferRecvFile)
                              ? CurrentProtocol.RecvCmd.str()
                              : CurrentProtocol.SendCmd.str();
    // The leading '@' is what marks a built-in protocol; an empty command goes the external way.
    if (!command.empty() && command[0] == '@')
        EXECINTERNAL(Mode, Path, command);
    else
        EXECEXTERNAL(Mode, Path, command);
    // The caller's program ends its side of the transfer a moment after
    // ours: what is sent before then is read as protocol bytes and never
    // shown. Wait for it, and drop what it sent last.
    Owner->IO->BUFFLUSH();
    std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
    Owner->IO->PURGEINPUTBUFFER();
    Owner->InputTimer = TIMERSECONDS();
    return true;
}

std::string TFileBase::EXPANDPROTOCOLCOMMAND(const std::string& Command,
                                             const std::string& Path) const {
    // Codes 3 to 6 can hold spaces or shell characters and are quoted, so each stays one word of
    // the command; 1, 2 and 7 are plain numbers. An unknown code expands to nothing.
    return EXPANDPERCENTCODES(Command, [&](char C) -> std::string {
        switch (C) {
        case '1': return "1";
        case '2': return STRI2S(Owner->Baud);
        case '3': return SHELLQUOTE(Path);
        case '4': return SHELLQUOTE(Owner->IPAddress);
        case '5': return SHELLQUOTE(Owner->HostName);
        case '6': {
            std::string handle = Owner->User->ThisUser.Handle.str();
            for (char& c : handle)
                if (c == ' ') c = '_';
            return SHELLQUOTE(handle);
        }
        case '7': return STRI2S(Owner->NodeNum);
        default: return {};
        }
    });
}

void TFileBase::EXECEXTERNAL(uint8_t Mode, const std::string& Path, const std::string& Command) {
    std::string line = EXPANDPROTOCOLCOMMAND(Command, Path);
    // xfer.sh is made anew each time, readable and writable by the node's
    // own account alone: another local account must not be able to change
    // the command between writing and running.
    std::string script = Owner->TempPath + "xfer.sh";
    // DSZLOG tells the external program where to write its log, so that its results land where
    // DSZSEARCH looks.
    WRITENEWFILE(script, "export DSZLOG=" + SHELLQUOTE(XferLog()) + "\n" + line + "\n");
    std::string folder;
    // A batch receive names no files on our side, so the program is started inside the target
    // folder. In every other case folder stays empty.
    if ((Mode == xferRecvFolder || Mode == xferRecvFile) && CurrentProtocol.Batch) folder = Path;
    // A command starting with '!' is a KPL program run inside the session, with the '!' cut off;
    // the script just written is then not used.
    if (!line.empty() && line[0] == '!') {
        SESSIONLINKS->ExecuteKPL(nullptr, line.substr(1), false);
    } else {
        SHELLDOS(folder, "sh " + SHELLQUOTE(script), TProgramUse::Transfer);
        // lrzsz sends with XON/XOFF flow control on the line: an XOFF from
        // the caller's side that came last leaves our output stopped.
        if (::isatty(STDOUT_FILENO)) ::tcflow(STDOUT_FILENO, TCOON);
    }
    if (!BBSCFG.SystemPath.empty()) DIRCHANGE(BBSCFG.SystemPath);
}

// Writes the layout DSZGETFILE parses: a letter, nine zero fields, the path and one closing field.
// A skipped file gets 'E' like a failed one, so it never counts as transferred. Being a plain
// function without an object, it finds the temp folder through SESSION.
void XFERRESULT(ABSTRACTPROTOCOL& P, LOGFILETYPE Event) {
    char letter = 0;
    switch (Event) {
    case lfReceiveOk:
    case lfTransmitOk: letter = 'Z'; break;
    case lfReceiveFail:
    case lfReceiveSkip:
    case lfTransmitFail:
    case lfTransmitSkip: letter = 'E'; break;
    default: return;
    }
    if (!SESSION) return;
    APPENDTEXT(SESSION->TempPath + "xfer.log",
               std::string(1, letter) + " 0 0 0 0 0 0 0 0 0 " + P.PathName + " -1");
}

void TFileBase::EXECINTERNAL(uint8_t Mode, const std::string& Path, const std::string& Command) {
    std::string cmd = STRUPPER(STRSTRIPB(Command, ' '));
    // Declared before prot so that it is destroyed after it: the protocol holds a bare pointer to
    // this socket.
    auto socket = std::make_unique<TSocketSTDIO>(16384, 16384);
    std::unique_ptr<ABSTRACTPROTOCOL> prot;
    if (cmd == "@XMODEM")
        prot = std::make_unique<XMODEMPROTOCOL>(socket.get(), true, false);
    else if (cmd == "@XMODEMCRC")
        prot = std::make_unique<XMODEMPROTOCOL>(socket.get(), false, false);
    else if (cmd == "@YMODEM")
        prot = std::make_unique<YMODEMPROTOCOL>(socket.get(), true, false);
    else if (cmd == "@YMODEMG")
        prot = std::make_unique<YMODEMPROTOCOL>(socket.get(), true, true);
    else if (cmd == "@ZMODEM")
        prot = std::make_unique<ZMODEMPROTOCOL>(socket.get(), false);
    else if (cmd == "@ZMODEM8")
        prot = std::make_unique<ZMODEMPROTOCOL>(socket.get(), true);
    else
        return;

    // Stays empty for xferRecvFolder, where the sender supplies the names.
    std::vector<std::string> names;
    if (Mode == xferRecvFile || Mode == xferSendFile) {
        names.push_back(Path);
    } else if (Mode == xferSendList) {
        READTEXTLINES(Owner->TempPath + "file.lst", names);
        std::erase_if(names, [](const std::string& n) { return n.empty(); });
    }
    uint8_t* list = nullptr;
    const uint16_t size = MAKETRANSFERLIST(*prot, names, list);
    if (Mode == xferRecvFolder || Mode == xferRecvFile) prot->SETDESTINATIONDIRECTORY(JUSTPATH(Path));
    if (Mode == xferRecvFile) prot->SETRECEIVEFILENAME(JUSTFILE(Path));

    Owner->IO->BUFFLUSH();
    prot->SETFILELIST(list);
    prot->SETLOGFILEPROC(XFERRESULT);
    // A caller who hangs up ends the transfer at once: the node's line is a
    // pseudo-terminal that kis keeps open, so only the session knows.
    prot->AbortProc = [this] { return Ending(); };
    if (Mode == xferRecvFolder || Mode == xferRecvFile)
        prot->PROTOCOLRECEIVE();
    else
        prot->PROTOCOLTRANSMIT();
    // The list must live until the transfer has ended, and is released with the same size it was
    // made with.
    prot->DISPOSEFILELIST(list, size);
}

uint16_t MAKETRANSFERLIST(ABSTRACTPROTOCOL& P, const std::vector<std::string>& Names,
                          uint8_t*& List) {
    // The list must hold a full batch queue of long paths: it is sized from
    // what goes into it rather than the protocols' usual 8192 bytes.
    std::size_t need = 1;
    // Each name takes at most 255 bytes plus one, and the list one more. Fifty names of 255
    // characters need 50 * 256 + 1 = 12801 bytes, more than the usual size; a few short names get
    // FILELISTSIZE. The upper bound is what the 16-bit size can hold.
    for (const std::string& n : Names) need += std::min<std::size_t>(n.size(), 255) + 1;
    auto size = static_cast<uint16_t>(
        std::min<std::size_t>(std::max<std::size_t>(need, FILELISTSIZE), 65535));
    P.MAKEFILELIST(List, size);
    for (const std::string& n : Names) P.ADDFILETOLIST(List, n);
    return size;
}

// ---- The transfer log -----------------------------------------------------------

void TFileBase::DSZGETFILE(std::istream& Log, std::string& FileName, bool& Good) {
    FileName.clear();
    Good = false;
    std::string line;
    if (!std::getline(Log, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1024) line.resize(1024);
    if (line.empty()) return;
    char first = UPCASE(line[0]);
    // Set before the fields are counted, so a line with too few fields can come back as good with
    // an empty name.
    Good = first == 'R' || first == 'S' || first == 'Z';
    std::size_t i = 1;
    int separators = 0;
    // A run of spaces counts as one separator, so padded columns parse too. In "Z 0 0 0 0 0 0 0 0
    // 0 /tmp/a b.zip -1" the tenth run ends at "/tmp"; cutting at the last space then drops "-1",
    // and the name is "a b.zip", its own space kept.
    while (i < line.size() && separators < 10) {
        if (line[i] == ' ') {
            ++separators;
            while (i < line.size() && line[i] == ' ') ++i;
        } else {
            ++i;
        }
    }
    if (separators < 10) return;
    std::string field = line.substr(i, 255);
    std::size_t last = field.rfind(' ');
    if (last == std::string::npos) return;
    FileName = JUSTFILE(field.substr(0, last));
}

std::string TFileBase::DSZGETFIRSTFILE() {
    std::ifstream log(XferLog(), std::ios::binary);
    if (!log) return std::string();
    // At the end of the log the failed read inside DSZGETFILE sets the stream's state, which ends
    // this loop.
    while (log) {
        std::string name;
        bool good = false;
        DSZGETFILE(log, name, good);
        if (good) return name;
    }
    return std::string();
}

bool TFileBase::DSZSEARCH(const std::string& FileName) {
    std::ifstream log(XferLog(), std::ios::binary);
    if (!log) {
        Owner->LOGERROR("ERROR: Can't find xfer.log, error " + STRI2S(errno));
        return false;
    }
    const std::string want = STRUPPER(FileName);
    while (log) {
        std::string name;
        bool good = false;
        DSZGETFILE(log, name, good);
        // Names match without regard to case, and the first line with the name decides, even when
        // it reports a failure. The check for an empty name skips lines that could not be parsed.
        if (!name.empty() && STRUPPER(name) == want) return good;
    }
    return false;
}

void TFileBase::GETTRANSFERTIME(int32_t Size, int16_t& Minutes, uint8_t& Seconds) const {
    // A speed below 10 bits per second gives no estimate rather than a
    // division by zero.
    int32_t cps = Owner->Baud / 10;
    // At 38400 baud cps is 3840, so 1000000 bytes take 260 seconds: 4 minutes and 20 seconds.
    // Local sessions get zero.
    int64_t total = (Owner->LocalMode || cps <= 0) ? 0 : Size / cps;
    Minutes = static_cast<int16_t>(total / 60);
    Seconds = static_cast<uint8_t>(total % 60);
}

// ---- Base numbering ---------------------------------------------------------------

bool TFileBase::GETBASECOMPRESSED(int32_t Num, RECFILEBASE& Base) {
    // Without compression Num is the record number itself. With it, Num counts just the bases the
    // caller may list: if record 2 of 3 is hidden, Num 2 gives record 3.
    if (!BBSCFG.FileListCompress) return GETFBASEBYNUM(Num, Base);
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return false;
    int32_t count = 0;
    while (count < Num && !fb->EOF_()) {
        if (!fb->READRECORD(&Base)) break;
        if (Owner->User->ACCESS(Base.ListACS.str())) ++count;
    }
    fb->CLOSESTREAM();
    // Base is meaningful only when this is true; a search that runs out leaves the last record
    // read in it. Num 0 would match the untouched count, hence the second test.
    return count == Num && Num > 0;
}

int32_t TFileBase::GETTOTALBASES(bool ListableOnly) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return 0;
    int32_t total = 0;
    if (!ListableOnly) {
        // The plain total comes from the file's size, while the listable total has to read every
        // record and test its access string. Zero also stands for a list that would not open.
        total = static_cast<int32_t>(fb->FILESIZERECORD());
    } else {
        RECFILEBASE base{};
        while (!fb->EOF_() && fb->READRECORD(&base))
            if (Owner->User->ACCESS(base.ListACS.str())) ++total;
    }
    fb->CLOSESTREAM();
    return total;
}
