// FS and FN: the file search and the new-file scan run the file lister base
// after base; what the lister answers for a base (nothing shown, quit, go
// on) decides whether the scan goes on.

#include <memory>

#include "data/BBS_DATABASE.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

constexpr uint8_t ListQuit = 1;
constexpr uint8_t ListNext = 2;

// The scan's view of one run over the bases.
struct TScanState {
    bool Listed = false;
    bool Quit = false;
    bool Found = false;
};

// The base and the group override as they were when the command began;
// put back on every way out.
class TSavedBase {
public:
    explicit TSavedBase(TFileBase& Files)
        : F(Files), Base(Files.CurrentBase), Override(Files.Owner->User->IgnoreGroup) {}
    ~TSavedBase() {
        F.CurrentBase = Base;
        F.Owner->User->IgnoreGroup = Override;
    }
    TSavedBase(const TSavedBase&) = delete;
    TSavedBase& operator=(const TSavedBase&) = delete;

private:
    TFileBase& F;
    RECFILEBASE Base;
    uint8_t Override;
};

}  // namespace

uint8_t TFileBase::ScanOneBase(uint8_t Mode, const std::string& Text) {
    TBBSIO& io = *Owner->IO;
    io.PromptInfo[1] = CurrentBase.Name.str();
    // The line of the base before is written over.
    if (CONSOLE && CONSOLE->CursorX > 1) io.OUTBS(CONSOLE->CursorX - 1, true);
    io.OUTFULL(Owner->GETPROMPT(87));
    io.BUFFLUSH();
    return LISTFILES(Mode, Text);
}

void TFileBase::FILESEARCH() {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    TSavedBase saved(*this);
    TScanState st;
    auto scan = [&](const std::string& Text) {
        const uint8_t r = ScanOneBase(3, Text);
        st.Listed = r == ListQuit || r == ListNext;
        st.Quit = r == ListQuit;
    };

    io.OUTFILE("fsearch", true, 0, false, true, true);
    io.OUTFULL(s.GETPROMPT(196));
    const std::string text = STRUPPER(io.GETINPUT(60, 80, 12, ""));
    if (text.empty() || Ending()) return;
    s.LOG(1, "File search: \"" + text + "\"");
    if (!io.GETYN(s.GETPROMPT(197), true)) {
        if (Ending()) return;
        io.OUTRAWLN("");
        scan(text);
    } else {
        user.IgnoreGroup = io.GETYN(s.GETPROMPT(64), true) ? 1 : 0;
        std::unique_ptr<TFileBuffer> fb;
        if (!Ending() && OPENFILEBASE(fb, 1, fmRWDenyNone)) {
            io.OUTRAWLN("");
            RECFILEBASE base{};
            while (!st.Quit && !Ending() && !fb->EOF_() && fb->READRECORD(&base)) {
                st.Listed = false;
                CurrentBase = base;
                if (user.ACCESS(base.ListACS.str())) scan(text);
            }
            fb->CLOSESTREAM();
        }
    }
    if (Ending()) return;
    if (!st.Listed) io.OUTFULL("|CR");
    io.OUTFULLLN(s.GETPROMPT(198));
}

void TFileBase::NEWFILESCAN(char Mode) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    TSavedBase saved(*this);
    TScanState st;
    // The scan date moves to the end of each base's scan, also when the
    // caller quit in it or it showed nothing.
    auto scan = [&] {
        const uint8_t r = ScanOneBase(2, "");
        st.Listed = r == ListQuit || r == ListNext;
        st.Quit = r == ListQuit;
        st.Found = st.Found || st.Listed;
        CurrentScan.LastNew = static_cast<int32_t>(CURDATEDOS());
        SETFILESCAN(CurrentBase);
    };

    s.LOG(1, "Scan for new files");
    bool all = true;
    switch (Mode) {
    case 'A': user.IgnoreGroup = 1; break;
    case 'C': all = false; break;
    case 'G': break;
    default: all = io.GETYN(s.GETPROMPT(86), true); break;
    }
    if (Ending()) return;
    io.OUTRAWLN("");
    if (!all) {
        if (CurrentBase.FileName.empty()) {
            io.OUTFULLLN(s.GETPROMPT(38));
        } else {
            GETFILESCAN(CurrentBase);
            scan();
        }
    } else {
        std::unique_ptr<TFileBuffer> fb;
        if (OPENFILEBASE(fb, 1, fmRWDenyNone)) {
            RECFILEBASE base{};
            while (!st.Quit && !Ending() && !fb->EOF_() && fb->READRECORD(&base)) {
                CurrentBase = base;
                GETFILESCAN(base);
                if (CurrentScan.NewScan != 0 && user.ACCESS(base.ListACS.str())) scan();
            }
            fb->CLOSESTREAM();
        }
    }
    if (Ending()) return;
    if (!st.Listed) io.OUTFULL("|CR");
    io.OUTFULLLN(s.GETPROMPT(st.Found ? 89 : 88));
}
