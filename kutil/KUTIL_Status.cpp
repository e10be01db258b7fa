/*
 * Keeps the state that the tasks of a run share and does their common work: screen and log output,
 * base records, outbound names, posting and file replacement. A task opens with PROCESSNAME and
 * Start, which restarts the clock and raises ProcessCounter, then calls SETLOGLEVEL, reports
 * through PROCESSRESULT and BARUPDATE, and ends with PROCESSSTATUS and Finish, which moves both
 * bars on. The process lines go to the row of the cursor, and positioned writes put the cursor
 * back, so the parts of one task's line meet on one row until WRITELINE moves down. Screen, log
 * and bars may be missing from KUTIL; the output routines then skip that part.
 */
#include "kutil/KUTIL_Status.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utime.h>

TKutilState KUTIL;
uint8_t ProcessCounter = 0;
// Set at program start, so PROCESSSECONDS has a sensible base even before the first PROCESSNAME.
uint64_t ProcessStart = TIMERMS();

// ===== The console =============================================================

namespace {

// The first variable that is set and not empty decides, in the order the C library uses: LC_ALL=C
// with LANG=en_US.UTF-8 gives false.
bool localeIsUtf8() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = STRUPPER(v);
            return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
        }
    }
    return false;
}

}  // namespace

TKutilScreen::TKutilScreen(bool IsActive, int Fd) : Active(IsActive) {
    // Out stays null on an inactive screen, so the methods must test Active (or Out) before they
    // use it.
    if (!Active) return;
    Out = std::make_unique<TOutput>(true, Fd);
    Out->UTF8Output = localeIsUtf8() ? 1 : 0;
    // The archiver runner saves and redraws this screen around a program.
    CONSOLE = Out.get();
}

TKutilScreen::~TKutilScreen() {
    // CONSOLE is a plain pointer to this object's output. It is cleared before Out dies, but only
    // if nobody has pointed it elsewhere since.
    if (Out && CONSOLE == Out.get()) CONSOLE = nullptr;
    if (Out) Out->BUFFLUSH();
}

void TKutilScreen::SETWINDOW(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2, bool Home) {
    if (!Active) return;
    Out->SETWINDOW(X1, Y1, X2, Y2, Home);
    if (Home) Out->CURSORXY(X1, Y1);
    Out->BUFFLUSH();
}

void TKutilScreen::CURSORXY(uint8_t X, uint8_t Y) {
    if (!Active) return;
    Out->CURSORXY(X, Y);
    Out->BUFFLUSH();
}

uint8_t TKutilScreen::WHEREY() const { return Active ? uint8_t(Out->CursorY) : 1; }

void TKutilScreen::TEXTCOLOR(uint8_t Attr) {
    if (Active) Out->SETTEXTATTR(Attr);
}

void TKutilScreen::WRITELINE(const std::string& Text) {
    if (!Active) return;
    Out->WRITELINE(Text);
    Out->BUFFLUSH();
}

void TKutilScreen::WRITEXY(uint8_t X, uint8_t Y, uint8_t Attr, const std::string& Text) {
    // Marks each bar with character 1 so that WRITEXYPIPE prints it: "a|07" takes four cells here
    // instead of changing the colour.
    WRITEXYPIPE(X, Y, Attr, STRREPLACE(Text, "|", "|\x01"), 0);
}

void TKutilScreen::WRITEXYPIPE(uint8_t X, uint8_t Y, uint8_t Attr, const std::string& Text,
                               int Pad) {
    if (!Active) return;
    // The caller's cursor and colour are saved and restored at the end; WHEREY, and with it the
    // row of the process lines, depends on that.
    const uint16_t keepX = Out->CursorX, keepY = Out->CursorY;
    const uint8_t keepAttr = Out->TextAttr;
    Out->CURSORXY(X, Y);
    Out->SETTEXTATTR(Attr);
    int shown = 0;
    // At column 71 of an 80-column screen there is room for 10 cells. Colour codes and bar marks
    // are not counted.
    const int room = Out->ScreenWidth - X + 1;  // never past the last column
    for (std::size_t i = 0; i < Text.size() && shown < room; ++i) {
        if (Text[i] == '|' && i + 1 < Text.size() && Text[i + 1] == '\x01') {
            Out->WRITECHAR('|');  // a literal bar from WRITEXY
            ++shown;
            ++i;
            continue;
        }
        // A code has exactly two digits, so in "|152" the 15 sets the colour and the 2 is printed.
        // A bar without two digits after it is printed as text.
        if (Text[i] == '|' && i + 2 < Text.size() && std::isdigit(uint8_t(Text[i + 1])) &&
            std::isdigit(uint8_t(Text[i + 2]))) {
            int code = (Text[i + 1] - '0') * 10 + (Text[i + 2] - '0');
            // A foreground code keeps the background half and the other way round: "|07" turns
            // 0x19 into 0x17, and "|18" then turns 0x17 into 0x27. Codes from 24 up are swallowed
            // without effect.
            if (code < 16) Out->SETTEXTATTR(uint8_t((Out->TextAttr & 0xF0) | code));
            else if (code < 24) Out->SETTEXTATTR(uint8_t((Out->TextAttr & 0x0F) | ((code - 16) << 4)));
            i += 2;
            continue;
        }
        Out->WRITECHAR(uint8_t(Text[i]));
        ++shown;
    }
    // Back to the starting colour, so the padding does not take on a background set by the last
    // code.
    Out->SETTEXTATTR(Attr);
    // The blanks wipe what a longer earlier text left in the field. Pad is a minimum width: a
    // longer text is not cut to it.
    for (; shown < Pad && shown < room; ++shown) Out->WRITECHAR(' ');
    Out->SETTEXTATTR(keepAttr);
    Out->CURSORXY(keepX, keepY);
    Out->BUFFLUSH();
}

void TKutilScreen::SHOWHEADER(const std::string& Version) {
    if (!Active) return;
    Out->SETTEXTATTR(7);
    Out->CLEARSCREEN();
    WRITEXY(3, 1, 15, "KUTIL");
    WRITEXY(9, 1, 7, "Kelvox BBS maintenance utility");
    WRITEXY(1, 2, 8, STRREP(char(196), 80));
    WRITEXY(3, 3, 7, "Process");
    WRITEXY(3, 6, 7, "Overall");
    WRITEXY(1, 8, 8, STRREP(char(196), 80));
    WRITEXY(3, 9, 7, "Version");
    // The first four characters are shown, so "1.12 A48" appears as "1.12".
    WRITEXY(18, 9, 15, Version.substr(0, 4));
    WRITEXY(3, 10, 7, "Configuration");
    WRITEXY(62, 10, 7, "Task");
    WRITEXY(1, 11, 8, STRREP(char(196), 80));
}

// ===== Busy file ================================================================

std::string KUTILBUSYNAME() { return BBSCFG.SemaphorePath.str() + "kutil.bsy"; }

void TOUCHBUSYFILE() {
    // utime with a null pointer sets the file's times to now. A busy file that this run does not
    // own is left alone, so its age still tells about its owner.
    if (KUTIL.BusyOwned) ::utime(KUTILBUSYNAME().c_str(), nullptr);
}

// ===== Process lines, log and bars ==============================================

void LOG(uint8_t Level, char Flag, const std::string& Text) {
    if (KUTIL.Log) KUTIL.Log->ADD(1, Level, Flag, Text);
}

void SETLOGLEVEL(const std::string& Section) {
    if (!KUTIL.Log) return;
    // Back to the general level first, or the level of the previous task would carry over into a
    // section without its own.
    KUTIL.Log->LogLevel = KUTIL.GeneralLogLevel;
    int64_t level = KUTIL.INI ? KUTIL.INI->READINTEGER(Section, "loglevel", KUTIL.GeneralLogLevel)
                              : KUTIL.GeneralLogLevel;
    if (level != KUTIL.GeneralLogLevel) {
        // Set before the note is logged, so the note itself already falls under the new level.
        KUTIL.Log->LogLevel = uint8_t(level);
        LOG(1, '+', "  Loglevel changed to " + STRI2S(level));
    }
}

std::string PROCESSSECONDS() {
    return STRR2S(double(TIMERMS() - ProcessStart) / 1000.0, 2);
}

namespace {

uint8_t cursorRow() { return KUTIL.Screen ? KUTIL.Screen->WHEREY() : 1; }

void writeAt(uint8_t X, uint8_t Attr, const std::string& Text, int Pad) {
    if (KUTIL.Screen) KUTIL.Screen->WRITEXYPIPE(X, cursorRow(), Attr, Text, Pad);
}

}  // namespace

void PROCESSNAME(const std::string& Name, bool Start) {
    // Without Start just the name on the current row changes; clock, counter, bar and log are
    // untouched.
    writeAt(5, 11, Name, 26);
    if (!Start) return;
    ProcessStart = TIMERMS();
    // Raised before the counter is drawn, so the first of five tasks shows "(1/5)". PROCESSSTATUS
    // later uses the same number for the overall bar.
    ++ProcessCounter;
    TOUCHBUSYFILE();
    if (KUTIL.BarOne) KUTIL.BarOne->RESET();
    if (KUTIL.Screen)
        KUTIL.Screen->WRITEXY(71, 10, 8,
                              STRPADL("(" + STRI2S(ProcessCounter) + "/" +
                                          STRI2S(KUTIL.TasksEnabled) + ")", 7, ' '));
    LOG(1, '+', "Process: " + Name);
}

void PROCESSRESULT(const std::string& Text, uint8_t Mode) {
    writeAt(29, 7, Text, 35);
    // Mode 0 is a step under way: it is logged at level 2 and refreshes the busy file, which keeps
    // a long task from looking stale. Other modes give the final result, logged at level 1 without
    // colour codes and with the elapsed time.
    if (Mode == 0) {
        LOG(2, '+', "  " + Text);
        TOUCHBUSYFILE();
    } else {
        LOG(1, '+', "Results: " + STRSTRIPPIPE(Text) + " in " + PROCESSSECONDS() + "s");
    }
}

void PROCESSSTATUS(uint8_t Status, bool Finish) {
    switch (Status) {
    case StatusDone:
        writeAt(67, 9, "DONE", 11);
        // Must follow "DONE", whose padding covers columns 67 to 77 and would otherwise erase the
        // time.
        writeAt(72, 8, PROCESSSECONDS() + "s", 0);
        break;
    case StatusWarning:
        writeAt(67, 12, "WARNING", 11);
        LOG(2, '!', "Status: WARNING");
        break;
    case StatusWorking:
        writeAt(67, 11, "WORKING", 11);
        break;
    // An unknown status is shown as fatal too.
    default:
        writeAt(67, 12, "FATAL", 11);
        LOG(1, '!', "Status: FATAL");
        break;
    }
    if (!Finish) return;
    // Moves to a new row only if another task follows, so the last one does not scroll the window.
    if (ProcessCounter < KUTIL.TasksEnabled && KUTIL.Screen) KUTIL.Screen->WRITELINE("");
    // Fills the task's bar even if the task never called BARUPDATE.
    if (KUTIL.BarOne) KUTIL.BarOne->UPDATE(100, 100);
    if (KUTIL.BarAll) KUTIL.BarAll->UPDATE(ProcessCounter, KUTIL.TasksEnabled);
}

// RESET draws through KUTIL.Screen, so a bar created before the screen exists is not drawn at this
// point.
TStatusBar::TStatusBar(uint8_t BarRow) : Row(BarRow) { RESET(); }

void TStatusBar::RESET() {
    Percent = 0;
    if (!KUTIL.Screen) return;
    KUTIL.Screen->WRITEXY(24, Row, 8, STRREP(char(176), 50));
    KUTIL.Screen->WRITEXY(24, Row + 1, 8, STRREP(char(176), 50));
    KUTIL.Screen->WRITEXY(75, Row + 1, 7, "0  ");
}

void TStatusBar::UPDATE(int64_t Part, int64_t Total) {
    // Nothing to do is all done.
    const int64_t pct = Total <= 0 ? 100 : std::llround(double(Part) * 100.0 / double(Total));
    const uint8_t p = uint8_t(std::clamp<int64_t>(pct, 0, 100));
    // An unchanged percent draws nothing, so frequent calls cost little. After RESET, 0 is already
    // on the screen.
    if (p == Percent) return;
    Percent = p;
    if (!KUTIL.Screen) return;
    if (p >= 2) {
        // One cell stands for two percent: 100 gives 49 blanks and the edge character, which fills
        // the 50 cells, and 2 gives just the edge. Below 2 the count of blanks would be negative,
        // hence the test above.
        const std::string fill = STRREP(' ', p / 2 - 1) + char(222);
        KUTIL.Screen->WRITEXY(24, Row, 25, fill);
        KUTIL.Screen->WRITEXY(24, Row + 1, 25, fill);
    }
    KUTIL.Screen->WRITEXY(75, Row + 1, 15, STRPADR(STRI2S(p), 3, ' '));
}

void NOTINTHISBUILD(const std::string& Name) {
    // Goes through the full sequence from Start to Finish so that the task counter and the overall
    // bar still advance.
    PROCESSNAME(Name, true);
    SETLOGLEVEL(Name);
    LOG(1, '!', Name + " is not in this build");
    PROCESSRESULT("Not in this build", 1);
    PROCESSSTATUS(StatusWarning, true);
}

void BARUPDATE(int64_t Part, int64_t Total) {
    if (KUTIL.BarOne) KUTIL.BarOne->UPDATE(Part, Total);
}

// ===== Base records ===============================================================

namespace {

// The first free permanent index at or above the record count.
int32_t nextFreeIndex(const std::string& Name, uint16_t RecSize) {
    TBinFile f(Name);
    // A file that cannot be opened gives 0, the same as one without records.
    if (!IORESET(f, RecSize, fmRWDenyNone)) return 0;
    const int64_t count = f.FileSize();
    // With three records holding 1, 3 and 4 the search starts at 3, is raised to 4 and then to 5,
    // and returns 5. Free numbers below the count, here 0 and 2, are not handed out.
    int32_t candidate = int32_t(count);
    std::vector<char> rec(RecSize);
    bool raised = true;
    while (raised) {
        raised = false;
        // Each raise starts again at the first record, because one already passed may hold the new
        // number.
        IOSEEK(f, 0);
        for (int64_t i = 0; i < count; ++i) {
            if (!IOREAD(f, rec.data())) break;
            uint16_t index;
            // Relies on the permanent index being the first two bytes of both record types; moving
            // that field would break the search without an error.
            std::memcpy(&index, rec.data(), 2);
            if (index == candidate) {
                ++candidate;
                raised = true;
                break;
            }
        }
    }
    return candidate;
}

bool appendRecord(const std::string& Name, const void* Rec, uint16_t RecSize) {
    TBinFile f(Name);
    bool created = false;
    if (!IOOPENCREATE(f, RecSize, fmRWDenyWrite, created)) return false;
    // FileSize counts in records here, so seeking to it lands behind the last one. A failing close
    // also counts as a failed append.
    return IOSEEK(f, f.FileSize()) && IOWRITE(f, Rec) && f.Close() == 0;
}

}  // namespace

int32_t GETNEXTMBASEINDEX() {
    // The number is not reserved: it is taken only when a record carrying it has been appended, so
    // asking twice before that gives the same answer.
    return nextFreeIndex(BBSCFG.DataPath.str() + "mbases.dat", sizeof(RECMESSAGEBASE));
}

int32_t GETNEXTFBASEINDEX() {
    return nextFreeIndex(BBSCFG.DataPath.str() + "fbases.dat", sizeof(RECFILEBASE));
}

bool ADDMBASE(RECMESSAGEBASE& Rec) {
    // Stamps the caller's record as well. The permanent index is not set here and must already be
    // in Rec.
    Rec.Created = int32_t(CURDATEUNIX());
    return appendRecord(BBSCFG.DataPath.str() + "mbases.dat", &Rec, sizeof(Rec));
}

bool ADDFBASE(RECFILEBASE& Rec) {
    Rec.Created = int32_t(CURDATEUNIX());
    return appendRecord(BBSCFG.DataPath.str() + "fbases.dat", &Rec, sizeof(Rec));
}

// ===== FTN naming =====================================================================

namespace {

std::string hex8(uint32_t V) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", V);
    return buf;
}

}  // namespace

std::string GETARCMAILNAME(const RECECHOMAILADDR& A, const RECECHOMAILADDR& B) {
    // A point is named by its number alone: point 10 gives "0000000a".
    if (B.Point != 0) return hex8(B.Point);
    // The differences wrap at 16 bits: nets 100 and 200 with nodes 5 and 3 give "ff9c0002".
    // Swapping A and B therefore gives another name.
    return hex8((uint32_t(uint16_t(A.Net - B.Net)) << 16) | uint16_t(A.Node - B.Node));
}

std::string GETNODEHEXNAME(const RECECHOMAILADDR& Addr) {
    if (Addr.Point != 0) return hex8(Addr.Point);
    // Net 100, node 5 gives "00640005".
    return hex8((uint32_t(Addr.Net) << 16) | Addr.Node);
}

// One of the 50 address slots must match in domain (case ignored) and zone and also be marked
// primary; an address that is not primary does not make the zone an own one.
bool ISOWNZONE(const RECECHOMAILNODE& Node) {
    const std::string domain = STRUPPER(Node.Domain.str());
    for (int i = 0; i < 50; ++i)
        if (STRUPPER(BBSCFG.NetDomain[i].str()) == domain &&
            BBSCFG.NetAddress[i].Zone == Node.Address.Zone && BBSCFG.NetPrimary[i])
            return true;
    return false;
}

std::string GETNODEOUTBOUND(const RECECHOMAILNODE& Node) {
    std::string out = BBSCFG.OutboundPath.str();
    if (!ISOWNZONE(Node)) {
        // The trailing slash has to go first, or JUSTPATH would not cut off the last folder. For
        // "/bbs/out/", domain "FidoNet" and zone 2 the result is "/bbs/fidonet.002/", beside the
        // own outbound.
        std::string folder = out;
        while (!folder.empty() && folder.back() == '/') folder.pop_back();
        char zone[8];
        // The zone is written in hex: zone 21 becomes "015".
        std::snprintf(zone, sizeof zone, "%03x", unsigned(Node.Address.Zone));
        out = JUSTPATH(folder) + STRLOWER(Node.Domain.str()) + "." + zone + "/";
    }
    if (Node.Address.Point != 0) {
        RECECHOMAILADDR boss = Node.Address;
        // The point must be cleared, since GETNODEHEXNAME would otherwise return the point's
        // number instead of its boss node's. A point of net 100, node 5 goes to "00640005.pnt/".
        boss.Point = 0;
        out += GETNODEHEXNAME(boss) + ".pnt/";
    }
    return out;
}

int32_t GETOWNAKAINDEX(uint16_t Zone, uint16_t Net, uint16_t Node, uint16_t Point) {
    for (int i = 0; i < 50; ++i) {
        // The result counts from 1, as SAVEMESSAGE expects of NetAddr, and -1 means no match. With
        // duplicates the lowest slot wins.
        const RECECHOMAILADDR& a = BBSCFG.NetAddress[i];
        if (a.Zone == Zone && a.Net == Net && a.Node == Node && a.Point == Point) return i + 1;
    }
    return -1;
}

// ===== Posting ============================================================================

bool SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::vector<std::string>& Lines,
                 const RECECHOMAILADDR& Dest, const std::string& Subject, const std::string& To,
                 const std::string& From) {
    TMSGBASEJAM* jam = nullptr;
    if (MBASEOPENCREATE(jam, Base, KUTIL.TempPath) != 0) return false;
    jam->STARTNEWMSG();
    jam->SETLOCAL(true);
    const uint8_t kind = Base.NetType;
    RECECHOMAILADDR aka{};
    // NetAddr counts from 1, so 1 takes slot 0. A value outside 1 to 50 leaves the address all
    // zero.
    if (Base.NetAddr >= 1 && Base.NetAddr <= 50) aka = BBSCFG.NetAddress[Base.NetAddr - 1];
    const std::string sema = BBSCFG.SemaphorePath.str();
    // Kind 3 is netmail, which alone gets a destination and the configured delivery flags. Kind 0
    // is a local base and gets neither mail type nor origin address.
    if (kind == 3) {
        jam->SETMAILTYPE(mmtNet);
        jam->SETDIRECT(BBSCFG.NetDirect != 0);
        jam->SETCRASH(BBSCFG.NetCrash != 0);
        jam->SETHOLD(BBSCFG.NetHold != 0);
        jam->SETKILLSENT(BBSCFG.NetKillSent != 0);
        jam->SETDEST(Dest);
    } else if (kind != 0) {
        jam->SETMAILTYPE(mmtEcho);
    }
    if (kind != 0) jam->SETORIG(aka);
    jam->SETPRIV((Base.Flags & MBPRIVATE) != 0);
    jam->SETDATETIME(CURDATEDT());
    jam->SETFROM(From);
    jam->SETTO(To);
    jam->SETSUBJ(Subject);
    const std::string own = ADDR2STR(aka, true);
    // Made at the first message and kept for the run, so later messages draw their IDs from the
    // same generator.
    if (!KUTIL.MsgID) KUTIL.MsgID = std::make_unique<TMSGID>(999);
    jam->DOKLUDGELN("\x01MSGID: " + own + " " + KUTIL.MsgID->GETID());
    jam->DOKLUDGELN("\x01TZUTC: " + GETTIMEZONESTR(false));
    const std::size_t count = std::min(Lines.size(), SaveMessageLines);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = Lines[i].substr(0, SaveMessageWidth);
        if (!line.empty() && line[0] == '\x01') jam->DOKLUDGELN(line);
        else jam->DOSTRINGLN(line);
    }
    if (kind != 0) {
        jam->DOSTRINGLN("");
        jam->DOSTRINGLN(std::string("--- Kelvox BBS v") + KutilVersion + " (" + KutilBuildName + ")");
        jam->DOSTRINGLN(" * Origin: " + GETORIGINLINE(Base) + " (" + own + ")");
    }
    const bool written = jam->WRITEMSG(0xFFFFFFFFu) == 0;
    // The base is closed whether or not the write worked; the result was taken before.
    jam->CLOSEMSGBASE();
    jam->DONE();
    // The mail semaphore of the base's kind, made (empty) only for a message
    // that is there to export.
    if (written && kind != 0) {
        // An echo base with a QWK conference number raises the QWK semaphore instead of the
        // echomail one.
        const char* flag = kind == 1 ? (Base.QwkConfID != 0 ? "qwkmail.out" : "echomail.out")
                           : kind == 2 ? "newsmail.out"
                                       : "netmail.out";
        TBinFile f(sema + flag);
        // A semaphore that cannot be made does not change the result, as the message is already
        // stored.
        if (IOREWRITE(f, 1, fmRWDenyNone)) f.Close();
    }
    return written;
}

// ===== Shared helpers ====================================================================

std::string KUTILPATH(const std::string& Folder, const std::string& Name) {
    if (!Name.empty() && Name[0] == '/') return Name;
    // No slash is added, so Folder must end in one: "/sys/" and "lists/" give "/sys/lists/". An
    // empty Name gives the folder itself.
    return Folder + Name;
}

bool REPLACEFILE(const std::string& Source, const std::string& Target) {
    if (FILERENAME(Source, Target) == 0) return true;
    // Another file system (the work folder elsewhere): copy beside the
    // target first, so the last step is still one rename.
    const std::string beside = Target + ".kutil-new";
    if (!FILECOPY(Source, beside, true)) return false;
    if (FILERENAME(beside, Target) != 0) {
        // Removes the copy; Source and Target are both still there for the caller.
        FILEERASE(beside);
        return false;
    }
    // Erased only once the target is in place, so a failure before this never costs the source.
    FILEERASE(Source);
    return true;
}
