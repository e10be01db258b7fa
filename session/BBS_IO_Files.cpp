// TBBSIO's display files and paging (BBS_IO).
#include "session/BBS_IO.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_User.h"
#include "session/BBS_IO_Parts.h"

using namespace ioparts;

// ---------------------------------------------------------------------------
// Display files and paging

std::string TBBSIO::FINDDISPLAY(const std::string& Name) {
    // A name whose file part has a dot is taken as complete and returned without looking for the
    // file. JUSTFILE keeps a dot in a directory name from counting.
    if (Name.empty() || JUSTFILE(Name).find('.') != std::string::npos || !Core) return Name;
    std::string f;
    // The ANSI version is tried first for graphics mode 1 only; when it is missing, the plain
    // "asc" one serves both kinds of caller.
    if (Graphics == 1) f = Core->FINDTEMPLATE(Name, "ans");
    if (f.empty()) f = Core->FINDTEMPLATE(Name, "asc");
    return f;
}

// Tries the theme's own texts, then its fallback theme, then the system's default theme, and stops
// at the first hit. A name with a slash is already a path and skips the themes. Empty means
// nothing was found.
std::string TBBSIO::DISPLAYPATH(const std::string& Name) {
    if (!Core || Name.empty()) return "";
    if (Name.find('/') != std::string::npos) return FINDDISPLAY(Name);
    const std::string themes = BBSCFG.ThemePath.str();
    std::string file = FINDDISPLAY(Core->Theme.TextPath.str() + Name);
    if (file.empty() && !Core->Theme.TextFallback.empty())
        file = FINDDISPLAY(themes + Core->Theme.TextFallback.str() + "/text/" + Name);
    if (file.empty() && Core->Theme.DefText && !Core->IsDefaultTheme)
        file = FINDDISPLAY(themes + BBSCFG.DefaultTheme.str() + "/text/" + Name);
    return file;
}

bool TBBSIO::OUTFILE(const std::string& Name, bool Paging, int32_t Speed, bool OnlyNew,
                     bool AbortAllowed, bool Codes) {
    // Stays 1 on each early return, whether the file is missing, cannot be opened or is not new;
    // it becomes 0 once showing begins.
    NoFile = 1;
    FileMode = fmRWDenyNone;
    const std::string file = DISPLAYPATH(Name);
    // DISPLAYPATH also returns empty without a session, so the code below can use Core without
    // testing it.
    if (file.empty()) return false;
    TBinFile f(file);
    // Read only: a theme's files may be read-only to the node.
    FileMode = fmReadDenyNone;
    const bool opened = f.Reset(1) == IO_OK;
    // Set back before the result is looked at, so a failed open does not leave the read-only mode
    // behind.
    FileMode = fmRWDenyNone;
    if (!opened) return false;
    if (OnlyNew && Core->User) {
        struct stat st{};
        // Stays 0 if fstat fails, which makes the file count as old.
        uint32_t fileDos = 0;
        if (::fstat(f.Handle(), &st) == 0) {
            struct tm t{};
            const time_t mt = st.st_mtime;
            localtime_r(&mt, &t);
            DATETIME dt{static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                        static_cast<uint16_t>(t.tm_mday),         static_cast<uint16_t>(t.tm_hour),
                        static_cast<uint16_t>(t.tm_min),          static_cast<uint16_t>(t.tm_sec)};
            fileDos = DATEDT2DOS(dt);
        }
        // Both times are in DOS form, which orders like the dates themselves. A file changed at
        // the very moment of the last call is still shown.
        if (fileDos < DATEUNIX2DOS(static_cast<uint32_t>(Core->User->ThisUser.LastOn))) {
            f.Close();
            return false;
        }
    }
    NoFile = 0;
    // Codes inside the file can change these settings, so they are saved here and restored after
    // the loop.
    const uint8_t savedPause = AllowPause, savedAbort = AllowAbort, savedMCI = AllowMCI;
    AllowPause = Paging;
    AllowAbort = AbortAllowed;
    AllowMCI = Codes;
    PausePtr = 1;
    BaudEmu = Speed;

    TFileSource src(f);
    const uint64_t start = TIMERMS();
    uint64_t lastLook = start;
    uint64_t sent = 0;
    uint32_t count = 0;
    uint8_t b;
    bool stop = false;
    // A full screen (one that clears the screen, shown without paging) ends
    // on the last row: the line end after that row would scroll the whole
    // screen up a line. It is held back, and sent only when the file goes
    // on printing after it.
    const uint32_t clears = ClearCount;
    uint32_t lastFour = 0;
    bool cleared = false, heldLineEnd = false;
    // Asked anew at each line end, because the clear may come from the file's own escape sequence
    // or from a code that raises ClearCount, and paging may be switched off on the way.
    auto fullScreen = [&] { return Graphics == 1 && !AllowPause && (cleared || ClearCount != clears); };
    auto releaseLineEnd = [&] {
        if (!heldLineEnd) return;
        heldLineEnd = false;
        BUFADDCHAR(10);
        PausePtr++;
    };
    while (!stop && !Core->ShutDown && src.Next(b)) {
        bool abort = false;
        // Colour and other codes after the last line print nothing: only
        // text (or another line end) lets the held one go.
        const bool code = b == '|' && AllowMCI;
        // A carriage return, an escape or a byte inside an escape sequence prints no text and
        // leaves the line end held. If the file ends first, it is never sent.
        if (heldLineEnd && b != 13 && b != 27 && !code && !(Term && Term->State != 0)) releaseLineEnd();
        lastFour = (lastFour << 8) | b;
        if (lastFour == 0x1b5b324a) cleared = true;  // ESC [ 2 J
        if (++count % 10 == 0 && (AllowAbort || BaudEmu > 0)) {
            if (AllowAbort && TIMERMS() - lastLook > 250) {
                lastLook = TIMERMS();
                abort = INKEY(0) == ' ';
            }
            if (BaudEmu > 0) {
                // Holds the average rate down: at a speed of 9600 the first 10 bytes give 80000 /
                // (ms + 1), which falls to 9600 or less after 8 ms. The + 1 avoids dividing by
                // zero at the start.
                sent += 10;
                while (!Core->ShutDown &&
                       sent * 8 * 1000 / (TIMERMS() - start + 1) > static_cast<uint64_t>(BaudEmu))
                    WAITMS(1);
                BUFFLUSH();
            }
        }
        if (b == 10 && CONSOLE && CONSOLE->CursorY >= ScreenRows && fullScreen()) {
            heldLineEnd = true;
        } else if (b == 10) {
            BUFADDCHAR(b);
            PausePtr++;
            // PausePtr starts at 1, so with 24 rows the prompt comes after 23 line ends, on the
            // last row.
            if (PausePtr == ScreenRows && AllowPause) {
                const char k = MOREPROMPT();
                if (k == 'C') AllowPause = 0;
                if (k == 'N') stop = true;
            }
        } else if (b == '|' && AllowMCI) {
            FileCode(src);
        } else {
            BUFADDCHAR(b);
        }
        if (abort) {
            // Let an escape sequence finish, so no half of one is left.
            for (int k = 0; k < 10 && Term && Term->State != 0 && src.Next(b); ++k) BUFADDCHAR(b);
            if (CONSOLE && CONSOLE->CursorX != 1) BUFADDSTR("\r\n");
            BUFFLUSH();
            ANSICOLOR(7);
            stop = true;
        }
    }
    AllowPause = savedPause;
    AllowAbort = savedAbort;
    AllowMCI = savedMCI;
    f.Close();
    if (!NoFlush) BUFFLUSH();
    return true;
}

// Reads the two characters after a bar that the caller has already taken. If the source ends
// early, what was read is printed as text, so nothing is lost.
void TBBSIO::FileCode(TCodeSource& Src) {
    uint8_t a;
    if (!Src.Next(a)) {
        BUFADDCHAR('|');
        return;
    }
    // In a run of bars the last one leads the code and the others are printed: "||CL" shows one
    // bar and then clears the screen.
    while (a == '|') {
        BUFADDCHAR('|');
        if (!Src.Next(a)) {
            BUFADDCHAR('|');
            return;
        }
    }
    uint8_t b;
    if (!Src.Next(b)) {
        BUFADDCHAR('|');
        BUFADDCHAR(a);
        return;
    }
    const std::string code{static_cast<char>(a), static_cast<char>(b)};
    if (!PARSEMCI(true, code)) {
        BUFADDCHAR('|');
        BUFADDSTR(code);
        // The two characters may include a line end that OUTFILE's loop never saw, so it is
        // counted here for paging.
        PausePtr = static_cast<uint16_t>(PausePtr + (a == 10) + (b == 10));
        return;
    }
    if (FmtPending) FormatParams(Src, true);
}

// Answers 'Y', 'N' or 'C' whatever letters the prompt uses: its keys count by position, yes, no,
// continue without pauses. Enter, like any unmatched key, means yes.
char TBBSIO::MOREPROMPT() {
    const uint8_t savedMCI = AllowMCI;
    const uint8_t savedAttr = CurrentAttr();
    // The prompt's own codes must work even when the file is shown with codes off.
    AllowMCI = 1;
    const std::string keys = Core ? Core->PROMPTKEYS(132) : std::string("YNC");
    // Keys typed ahead are set aside so they do not answer the prompt, and given back afterwards
    // for whoever reads next.
    const std::string typed = TAKETYPEDAHEAD();
    OUTFULL(Core ? Core->PROMPTTEXT(132) : std::string());
    const uint8_t k = ONEKEY(keys.substr(0, 3) + "\r", false);
    GIVEBACK(typed);
    // Rubs the prompt out by its width on screen, so the file goes on in the same row.
    OUTBS(CursorColumn(), true);
    ANSICOLOR(savedAttr);
    PausePtr = 1;
    AllowMCI = savedMCI;
    if (keys.size() > 1 && k == static_cast<uint8_t>(keys[1])) return 'N';
    if (keys.size() > 2 && k == static_cast<uint8_t>(keys[2])) return 'C';
    return 'Y';
}

// Unlike MOREPROMPT it accepts any key, returns no answer and leaves PausePtr alone.
void TBBSIO::PAUSESCREEN() {
    const uint8_t savedAttr = CurrentAttr();
    const std::string typed = TAKETYPEDAHEAD();
    OUTFULL(Core ? Core->GETPROMPT(22) : std::string());
    GETKEY();
    GIVEBACK(typed);
    ANSICOLOR(savedAttr);
    // On the last row of an ANSI screen the line end would scroll it: the
    // pause's own line is emptied instead.
    if (Graphics == 1 && CURSORROW() >= ScreenRows) {
        BUFADDCHAR('\r');
        ANSICLREOL();
    } else {
        BUFADDSTR("\r\n");
    }
}
