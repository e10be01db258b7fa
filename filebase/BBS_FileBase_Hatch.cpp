// A hatch request from the file record editor: one line in hatch.dat for
// kutil, which makes the TIC file, and the filebone.out semaphore.

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

// Asks the caller what to hatch and leaves the request as one text line plus a semaphore. Access
// and the base's echo tag are tested first, and nothing is written until the last question is
// answered with yes. The result says only that FDIRHATCHED was cleared in File, not that a request
// was written. A failed write is logged and shown to the caller, and the semaphore is tried only
// once the line is in hatch.dat.
bool TFileBase::HATCHFILE(const RECFILEBASE& Base, RECFILELIST& File) {
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    if (!s.User->ACCESS(Base.HatchACS.str()) || Base.EchoTag.empty()) {
        io.OUTFULL("|CR|12You cannot hatch files from this area|CR|CR|PA");
        return false;
    }
    io.PromptInfo[1] = File.FileName.str();
    io.PromptInfo[2] = Base.EchoTag.str();
    io.OUTFULL(std::string("|16|CL|09|17 ") + static_cast<char>(176) +
               " |15Hatching File:|$X79 |16|CR|CR|03File: |14|&1|CR|03Area: |11|&2");
    bool result = false;
    if (File.Flags & FDIRHATCHED) {
        if (!io.GETYN("|CR|12This file has been hatched already.  Hatch anyway? |11", false)) return false;
        File.Flags &= static_cast<uint8_t>(~FDIRHATCHED);
        result = true;
    }
    std::string replaces;
    if (io.GETYN("|CR|12Do you want to replace an existing file? |11", false)) {
        io.OUTFULL("|CR|09Enter filename to replace|CR:|11");
        replaces = io.GETINPUT(70, 70, 11, File.FileName.str());
    }
    if (s.ShutDown) return result;
    if (!io.GETYN("|CR|12Hatch this file? |11", false)) return result;
    const std::string list = BBSCFG.DataPath.str() + "hatch.dat";
    // Three fields joined by colons: base index 7, NEW.ZIP and OLD.ZIP give 7:NEW.ZIP:OLD.ZIP.
    // Without a replacement the last field is empty and the line ends in a colon.
    const std::string line = STRI2S(Base.Index) + ":" + File.FileName.str() + ":" + replaces;
    const std::string semaphore = BBSCFG.SemaphorePath.str() + "filebone.out";
    // A request kutil never sees must not pass for one it will send.
    if (APPENDTEXT(list, line) != 0) {
        s.LOGERROR("Cannot write the hatch request to " + list);
        io.OUTFULL("|CR|12The hatch request could not be written.|CR|CR|PA");
    } else if (APPENDTEXT(semaphore, "0") != 0) {
        s.LOGERROR("Cannot write " + semaphore);
        io.OUTFULL("|CR|12The hatch request waits, but " + semaphore + " could not be written.|CR|CR|PA");
    }
    return result;
}
