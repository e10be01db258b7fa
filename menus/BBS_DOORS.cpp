/*
 * Runs an outside program for the caller. EXECUTEDOOR takes the options off the command line,
 * expands its % codes, writes the drop files to the node's temporary folder, starts the program
 * through SHELLDOS and erases the files afterwards. The WRITE_ functions each gather one file's
 * lines from the session, user and configuration records and leave the writing to WriteDrop. They
 * share LineEnd, which has to be set before the first of them runs. The small helpers read SESSION
 * and its user unchecked, so both must exist before anything here is called.
 */
#include "menus/BBS_DOORS.h"

#include <vector>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// The line end of the drop files: LF, or CR LF with " /DOS".
std::string LineEnd = "\n";

// The names erased after the door ends. They have to match those the WRITE_ functions use; a file
// not listed here would stay in the temporary folder.
const char* const DropFiles[] = {"DORINFO1.DEF", "DOOR.SYS", "CHAIN.TXT", "pipedoor.ini",
                                 "door32.sys"};

TBBSCore& Core() { return *SESSION; }
RECUSER& U() { return SESSION->User->ThisUser; }
bool Local() { return SESSION->LocalMode != 0; }
std::string N(int64_t V) { return STRI2S(V); }
std::string MinutesLeft() { return N(SESSION->TIMELEFT(-1)); }
std::string Graphics() { return N(SESSION->IO ? SESSION->IO->Graphics : 0); }
bool Utf8() { return SESSION->IO && SESSION->IO->UseUTF8; }
// Without an IO object the screen is taken to be 80 columns by 25 rows.
std::string Cols() { return N(SESSION->IO ? SESSION->IO->ScreenCols : 80); }
std::string Rows() { return N(SESSION->IO ? SESSION->IO->ScreenRows : 25); }
std::string TermType() { return SESSION->IO ? SESSION->IO->TermType : ""; }

std::string FirstWord(const std::string& S) {
    auto P = S.find(' ');
    return P == std::string::npos ? S : S.substr(0, P);
}

// Everything after the first space: "Red Fox Two" gives "Fox Two". A single word gives an empty
// string, which still takes up its line in the drop file.
std::string AfterFirstWord(const std::string& S) {
    auto P = S.find(' ');
    return P == std::string::npos ? "" : S.substr(P + 1);
}

// Takes minutes since midnight: 545 gives 9 and 5, so "09:05". 1440 comes round to "00:00".
std::string HHMM(int32_t Minutes) {
    return STRPADL(N(Minutes / 60 % 24), 2, '0') + ":" + STRPADL(N(Minutes % 60), 2, '0');
}

std::string TextFolder() {
    const RECTHEME& T = SESSION->Theme;
    if (!T.TextPath.empty()) return T.TextPath.str();
    return BBSCFG.ThemePath.str() + T.FileName.str() + "/text/";
}

// Writes Lines to the node's temporary folder, each with LineEnd.
void WriteDrop(const std::string& Name, const std::vector<std::string>& Lines) {
    std::string Text;
    // The last line gets its end too, and an empty string becomes an empty line, so each value
    // stays at its place in the file.
    for (const auto& L : Lines) Text += L + LineEnd;
    TBinFile F(SESSION->TempPath + Name);
    // A file that cannot be created is left out, and the door still starts.
    if (!IOREWRITE(F, 1, fmRWDenyNone)) return;
    int32_t Written = 0;
    IOBLOCKWRITE(F, Text.data(), static_cast<int32_t>(Text.size()), Written);
    F.Close();
}

// A value the caller controls, quoted for where it stands in the line:
// outside quotes as one single-quoted word, inside the sysop's quotes
// escaped for those quotes.
std::string QuoteFor(char InQuote, const std::string& Value) {
    if (InQuote == '\'') {
        std::string Out;
        // Nothing can be escaped within single quotes, so the quote is closed, an escaped one
        // added and the quoting opened again: it's becomes it'\''s.
        for (char C : Value) Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
        return Out;
    }
    if (InQuote == '"') {
        std::string Out;
        for (char C : Value) {
            // These four keep a meaning for the shell within double quotes, so each gets a
            // backslash: a$b becomes a\$b.
            if (C == '"' || C == '\\' || C == '$' || C == '`') Out += '\\';
            Out += C;
        }
        return Out;
    }
    // An empty value still has to be a word, or the arguments after it would move up by one.
    return Value.empty() ? "''" : SHELLQUOTE(Value);
}

}  // namespace

// Goes through the line once and appends each value to Out without reading it again, so a % in a
// handle is not expanded. InQuote holds the quote character now open, or 0, and decides how
// QuoteFor writes a value.
std::string EXPANDDOORLINE(const std::string& Line) {
    std::string Out;
    char InQuote = 0;
    for (std::size_t i = 0; i < Line.size(); ++i) {
        char C = Line[i];
        if (C != '%') {
            // Track the sysop's own quoting so a value is escaped for it.
            if (InQuote == 0 && (C == '\'' || C == '"')) InQuote = C;
            else if (InQuote == C) InQuote = 0;
            else if (C == '\\' && InQuote != '\'' && i + 1 < Line.size()) {
                // A backslash and the character after it are copied as a pair, so \" doesn't
                // change the quoting and \% doesn't start a code.
                Out += C;
                C = Line[++i];
            }
            Out += C;
            continue;
        }
        // A single % at the end of the line is dropped.
        if (++i >= Line.size()) break;
        const RECUSER& User = U();
        switch (Line[i]) {
        case '|': Out += "\r\n"; break;
        case '0': case 'H': Out += N(Core().TelnetHandle); break;
        case '1': Out += "1"; break;
        case '2': Out += N(Core().Baud); break;
        case '3': case 'N': Out += N(Core().NodeNum); break;
        case '4': Out += QuoteFor(InQuote, Core().IPAddress); break;
        case '5': Out += QuoteFor(InQuote, Core().HostName); break;
        case '#': Out += N(User.PermIdx); break;
        case 'A': Out += QuoteFor(InQuote, STRREPLACE(User.RealName.str(), " ", "_")); break;
        case 'B': Out += QuoteFor(InQuote, User.RealName.str()); break;
        case 'C': Out += Utf8() ? "UTF8" : "CP437"; break;
        case 'E': Out += QuoteFor(InQuote, TermType()); break;
        case 'P': Out += Core().TempPath; break;
        case 'R': Out += QuoteFor(InQuote, User.Handle.str()); break;
        case 'T': Out += MinutesLeft(); break;
        case 'U': Out += QuoteFor(InQuote, STRREPLACE(User.Handle.str(), " ", "_")); break;
        case 'X': Out += Cols(); break;
        case 'Y': Out += Rows(); break;
        // An unknown letter gives nothing, and the % goes with it; this holds for %% as well.
        default: break;
        }
    }
    return STRSTRIPB(Out, ' ');
}

// The lines carry no names, so their order is the format. Names are split into first word and
// rest, on two lines.
void WRITE_DORINFO() {
    const RECUSER& User = U();
    const std::string Sysop = BBSCFG.SysopName.str();
    WriteDrop("DORINFO1.DEF",
              {BBSCFG.BBSName.str(), FirstWord(Sysop), AfterFirstWord(Sysop),
               Local() ? "COM0" : "COM1", N(Core().Baud) + " BAUD,N,8,1", "0",
               FirstWord(User.Handle.str()), AfterFirstWord(User.Handle.str()), User.City.str(),
               Graphics(), N(User.Security), MinutesLeft(), "-1"});
}

// A door finds each value by its line number, so the empty strings hold places and must stay. The
// time left stands there twice, in seconds and in minutes: 45 minutes give 2700 and 45.
void WRITE_DOORSYS() {
    const RECUSER& User = U();
    const std::string Left = MinutesLeft();
    const std::string LastTime = TIMEUNIX2STR(static_cast<uint32_t>(User.LastOn), 0);
    WriteDrop("DOOR.SYS",
              {Local() ? "COM0:" : "COM1:", N(Core().Baud), "8", N(Core().NodeNum), N(Core().Baud),
               "Y", "N", "Y", "Y", User.RealName.str(), User.City.str(), User.HomePhone.str(),
               User.DataPhone.str(), "", N(User.Security), N(User.Calls),
               DATEUNIX2STR(static_cast<uint32_t>(User.LastOn), 1), N(SESSION->TIMELEFT(-1) * 60),
               Left, SESSION->IO && SESSION->IO->Graphics == 1 ? "GR" : "NG", Rows(), "N", "", "",
               "", N(SESSION->User->UserNum), "", N(User.ULs), N(User.DLs), N(User.DLk),
               N(SESSION->User->Security.MaxDLk), DATEJULIAN2STR(User.Birthday, 1),
               BBSCFG.DataPath.str(), BBSCFG.MsgsPath.str(), BBSCFG.SysopName.str(),
               User.Handle.str(), HHMM(Core().NextEvent.ExecTime), "Y", "N", "Y", "3", "0",
               "00/00/00", LastTime, LastTime, "32768", N(User.DLsToday), N(User.ULk), N(User.DLk),
               "", "0", N(User.Posts)});
}

void WRITE_CHAINTXT() {
    const RECUSER& User = U();
    WriteDrop("CHAIN.TXT",
              {N(SESSION->User->UserNum), User.Handle.str(), User.RealName.str(), "",
               N(DAYSAGO(User.Birthday, 1) / 365), std::string(1, User.Gender ? User.Gender : ' '),
               "0", DATEUNIX2STR(static_cast<uint32_t>(User.LastOn), 1), Cols(), Rows(),
               N(User.Security), "0", "0", Graphics(), Local() ? "0" : "1",
               N(SESSION->TIMELEFT(-1) * 60), TextFolder(), BBSCFG.DataPath.str(),
               "SYSOP." + N(Core().NodeNum), Local() ? "KB" : N(Core().Baud), "1",
               BBSCFG.BBSName.str(), BBSCFG.SysopName.str(), N(TIMERSECONDS()), "0", N(User.ULk),
               N(User.ULs), N(User.DLk), N(User.DLs), "8N1"});
}

// Each line names its own value here, unlike in the other drop files.
void WRITE_PIPEDOOR() {
    const RECUSER& User = U();
    WriteDrop("pipedoor.ini",
              {"Revision=1", "Software=Kelvox", "Version=1.12 A48", "DoorType=STDIO",
               "UserName=" + User.Handle.str(), "RealName=" + User.RealName.str(),
               "Security=" + N(User.Security), "TimeLeft=" + MinutesLeft(),
               std::string("Term=") + (SESSION->IO && SESSION->IO->Graphics ? "ANSI" : "ASCII"),
               "TermType=" + TermType(), "TermSizeX=" + Cols(), "TermSizeY=" + Rows(),
               std::string("CodePage=") + (Utf8() ? "UTF8" : "ASCII"), "Node=" + N(Core().NodeNum),
               "BBSName=" + BBSCFG.BBSName.str(), "BBSLocation=" + BBSCFG.BBSLocation.str(),
               "Sysop=" + BBSCFG.SysopName.str()});
}

// A local session writes 0 for both the connection type and the handle, whatever Handle holds.
void WRITE_DOOR32(int32_t Handle) {
    const RECUSER& User = U();
    WriteDrop("door32.sys",
              {Local() ? "0" : "2", Local() ? "0" : N(Handle), N(Core().Baud), "Kelvox 1.12 A48",
               N(SESSION->User->UserNum), User.RealName.str(), User.Handle.str(), N(User.Security),
               MinutesLeft(), Graphics(), N(Core().NodeNum)});
}

// The options are cut out before EXPANDDOORLINE runs, so text in a caller's name cannot be taken
// for one. The order after that matters too: drop files first, then the program, then their
// removal.
void EXECUTEDOOR(bool /*Door32*/, bool /*DosXtrn*/, const std::string& CmdLine) {
    if (!SESSION || !SESSION->User) return;
    std::string Line = CmdLine;
    std::string Folder;
    // Searches an upper-case copy, so options match in any case while Line keeps its own. The copy
    // is made on each call because the erasing below shifts positions.
    auto Find = [&](const std::string& What) { return STRUPPER(Line).find(What); };
    auto Cd = Find("CD<");
    if (Cd != std::string::npos) {
        // "CD</doors/x>run" gives the folder "/doors/x" and leaves "run". Without a ">" all the
        // rest is taken as the folder and no command remains.
        auto Close = Line.find('>', Cd + 3);
        Folder = Line.substr(Cd + 3, Close == std::string::npos ? std::string::npos : Close - Cd - 3);
        Line.erase(Cd, Close == std::string::npos ? std::string::npos : Close - Cd + 1);
    }
    // Reset on each run, since LineEnd outlives the call and would keep the CR LF of an earlier
    // door.
    LineEnd = "\n";
    if (auto P = Find(" /DOS"); P != std::string::npos) {
        Line.erase(P, 5);
        LineEnd = "\r\n";
    }
    if (auto P = Find(" /NOSTAT"); P != std::string::npos) Line.erase(P, 8);
    else ++U().Doors;
    // Not cut to 255: a cut could end inside a quoted value.
    const std::string Command = EXPANDDOORLINE(Line);
    const int32_t Start = TIMERMINUTES();

    WRITE_DORINFO();
    WRITE_DOORSYS();
    WRITE_CHAINTXT();
    WRITE_PIPEDOOR();
    if (!Folder.empty()) {
        SESSION->LOG(2, "Change directory: " + Folder);
        DIRCHANGE(Folder);
    }
    WRITE_DOOR32(SESSION->TelnetHandle);
    SHELLDOS("", Command, TProgramUse::Caller);
    // Done whether or not a folder was given, so the program goes on from its own folder.
    DIRCHANGE(BBSCFG.SystemPath.str());
    for (const char* Name : DropFiles) FILEERASE(SESSION->TempPath + Name);

    // An event that came due while the door ran ends the call now, as it
    // would have at its minute.
    const RECEVENT& Ev = SESSION->NextEvent;
    if (Ev.Active && !SESSION->ShutDown) {
        const int32_t End = TIMERMINUTES();
        // Adding 1440 before the remainder carries the count over midnight: start 1430 and end 10
        // give 20 minutes. An event at 1435 is then 5 minutes after the start, within those 20,
        // and ends the call. One due in the starting minute gives 0 and is passed over.
        const int32_t Ran = (End - Start + 1440) % 1440;
        const int32_t Until = (Ev.ExecTime - Start + 1440) % 1440;
        if (Until > 0 && Until <= Ran) SESSION->EVENTEXIT();
    }
}
