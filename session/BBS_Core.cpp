/*
 * Runs one caller's session: it creates and frees the session objects, writes the logs and the
 * daily statistics, tracks the time limit and the next event, and loads the texts and screen
 * layouts of a theme. The constructor takes its message, file and menu objects from SESSIONLINKS,
 * so that pointer has to be wired first. Time is kept as minutes of the day, and the event and
 * time routines share TimeStart, TimeEnd and NextEvent. Prompts are filled from several sources in
 * order of priority, then read by number, where a leading character can turn a text into an
 * action. Ending a session just sets ShutDown and the exit code; control returns to the caller,
 * and the destructor does the cleanup.
 */
#include "session/BBS_Core.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "session/BBS_IO.h"
#include "session/BBS_NodeLink.h"
#include "session/BBS_User.h"

TBBSCore* SESSION = nullptr;
uint8_t EXITCODE = 0;
namespace {
// Gives SESSIONLINKS a target from the start, so the calls through it here need no null test
// before the program puts its own links in place.
TSessionLinks NeutralLinks;
}
TSessionLinks* SESSIONLINKS = &NeutralLinks;

std::string KELVOXBUILDNAME() {
#if defined(__APPLE__)
    const char* os = "macOS";
#elif defined(_WIN32)
    const char* os = "Windows";
#else
    const char* os = "Linux";
#endif
    return std::string(os) + (sizeof(void*) == 8 ? "/64" : "/32");
}

namespace {

std::string NowText(const char* Mask) { return FORMATDATE(CURDATEDT(), Mask); }

// Both sides pass through the same date text, so the comparison is on that text and not on the raw
// packed values.
bool RanToday(const RECEVENT& Ev) {
    return DATEDOS2STR(static_cast<uint32_t>(Ev.LastRan), 1) == DATEDOS2STR(CURDATEDOS(), 1);
}

// Prompt 0 counts too, so a set is complete only when its sources also gave a line numbered 000.
int MissingPrompts(const RECPROMPTSOURCE& Sources) {
    int n = 0;
    for (uint8_t s : Sources)
        if (s == 0) ++n;
    return n;
}

// The places of "|[Y" and its two digits in a template text.
std::vector<std::size_t> RowCodes(const std::string& Text) {
    // Holds the index of the first digit of each code, not of its bar: "|[Y24" at the start of a
    // text gives 3. Callers read and overwrite two characters from there.
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 4 < Text.size(); ++i) {
        if (Text[i] != '|') continue;
        // Stepping over both bars keeps the second one from being taken as the start of a code, so
        // "||[Y24" stays plain text.
        if (Text[i + 1] == '|') {  // an escaped bar, not a code
            ++i;
            continue;
        }
        if (Text[i + 1] == '[' && Text[i + 2] == 'Y' && std::isdigit(static_cast<unsigned char>(Text[i + 3])) &&
            std::isdigit(static_cast<unsigned char>(Text[i + 4])))
            at.push_back(i + 3);
    }
    return at;
}

// A template places its parts for the screen it was drawn on. When it
// reaches past the caller's last row, the rows of its lower half are
// counted from the bottom: its last row becomes the caller's last row and
// the rows above move up with it, so a status line keeps its place below
// the window it belongs to instead of being printed over another line.
void FitTemplateRows(RecTemplateData& T, int ScreenRows) {
    // The lowest row used by any coordinate, bar or row code stands for the height the template
    // was drawn for.
    int design = 0;
    for (int i = 1; i <= 10; ++i) design = std::max<int>(design, T.Coords[i].Y);
    for (int i = 1; i <= 4; ++i) design = std::max<int>(design, T.Bars[i].Y);
    for (int i = 1; i <= 30; ++i)
        for (std::size_t at : RowCodes(T.Texts[i])) design = std::max(design, std::stoi(T.Texts[i].substr(at, 2)));
    if (ScreenRows < 1 || design <= ScreenRows) return;
    const int shift = design - ScreenRows;
    // With a design of 25 rows on a screen of 24, shift is 1: row 25 becomes 24 and row 13 becomes
    // 12, while rows up to 12 stay. The floor of 1 matters when the screen is less than half the
    // design height, where the subtraction could reach 0 or below.
    auto fit = [&](int Row) { return Row > design / 2 ? std::max(1, Row - shift) : Row; };
    for (int i = 1; i <= 10; ++i)
        if (T.Coords[i].Y) T.Coords[i].Y = static_cast<uint16_t>(fit(T.Coords[i].Y));
    for (int i = 1; i <= 4; ++i)
        if (T.Bars[i].Y) T.Bars[i].Y = static_cast<uint8_t>(fit(T.Bars[i].Y));
    for (int i = 1; i <= 30; ++i)
        for (std::size_t at : RowCodes(T.Texts[i])) {
            // The new row is never larger than the old two-digit one, so two digits are enough.
            // Overwriting them in place keeps the text's length, and the other indexes from
            // RowCodes stay valid.
            const int row = fit(std::stoi(T.Texts[i].substr(at, 2)));
            T.Texts[i][at] = static_cast<char>('0' + row / 10);
            T.Texts[i][at + 1] = static_cast<char>('0' + row % 10);
        }
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TBBSCore::TBBSCore() {
    // User and IO are created before the linked objects, which receive this session and may look
    // at both. A new member that needs either one belongs after them.
    RESETSESSION();
    User = new TBBSUser(this);
    IO = new TBBSIO(this);
    Msgs = SESSIONLINKS->NewMsgBase(this);
    FileBase = SESSIONLINKS->NewFileBase(this);
    Menu = SESSIONLINKS->NewMenuEngine(this);
    NodeLink = std::make_unique<TNodeLink>(*this);
    NODEINFOSESSION = NodeLink.get();
}

TBBSCore::~TBBSCore() {
    // NodeLink itself is freed after this body ends, so the global pointer must be cleared here or
    // it would dangle. The test leaves the pointer alone when another session has since taken it
    // over.
    if (NODEINFOSESSION == NodeLink.get()) NODEINFOSESSION = nullptr;
    // Flags still pending are written out here, since they are lost with the object.
    WRITESEMFILES();
    DISPOSETHEMEDATA(Prompts, PromptSource);
    delete Pipe;
    Pipe = nullptr;
    delete Msgs;
    Msgs = nullptr;
    delete FileBase;
    FileBase = nullptr;
    delete Menu;
    Menu = nullptr;
    delete User;
    User = nullptr;
    delete IO;
    IO = nullptr;
}

// Mail flags and statistics counters are dropped, not saved, so WRITESEMFILES and UPDATEHISTORY
// must have run before this if their values matter. The theme, the prompts, NextEvent and the
// owned objects are left as they are.
void TBBSCore::RESETSESSION() {
    SemQWK = SemEcho = SemNet = SemNews = 0;
    HistEmails = HistPosts = HistDownloads = HistUploads = HistHour = 0;
    HistDownloadKB = HistUploadKB = 0;
    ShutDown = 0;
    Baud = 38400;
    EventWarned = EventExit = 0;
    UserName.clear();
    Password.clear();
    NewUserLogon = 0;
    CheckTimeout = 1;
    InputTimer = TIMERSECONDS();
    TimeOverride = 0;
    LogonTimeLeft = 0;
    TimeLimitActive = TimeWarned = 0;
    NodeMsgAllowed = 1;
    InNodeMsg = 0;
    NodeMsgCountdown = 3;
    Recycle = 0;
    OnlineScan = 0;
    OnlineScanTime = 0;
    OnlineCount = 0;
}

void TBBSCore::CLOSESESSION(uint8_t Code) {
    // The global session is the one stopped, even when the call comes through another object; this
    // object is used just while SESSION is still null.
    TBBSCore* s = SESSION ? SESSION : this;
    s->ShutDown = 1;
    EXITCODE = Code;
}

void TBBSCore::ShowLine(const std::string& Text) {
    if (IO) IO->OUTFULLLN(Text);
}

// ---------------------------------------------------------------------------
// Logs and semaphores

void TBBSCore::LOG(uint8_t, const std::string& Text) {
    std::string line = Text;
    // A text that starts with "-" is written without a time stamp, as is an empty one, which
    // serves for separators and blank lines.
    if (!Text.empty() && Text[0] != '-') line = NowText("YYYY.MM.DD HH:II:SS") + " " + Text;
    APPENDTEXT(BBSCFG.LogPath.str() + "node" + STRI2S(NodeNum) + ".log", line);
}

bool TBBSCore::LOGERROR(const std::string& Text) {
    std::string clean;
    clean.reserve(Text.size());
    // Keeps an entry on one line of the log: "a\r\nb" becomes "a b", since the line feed is
    // dropped and the carriage return turns into a space.
    for (char c : Text) {
        if (c == '\n') continue;
        clean += (c == '\r' || c == '\t') ? ' ' : c;
    }
    const int32_t err = APPENDTEXT(BBSCFG.LogPath.str() + "errors.log",
                                   NowText("YYYY.DD.MM HH:II:SS") + " KELVOX " +
                                       STRPADL(STRI2S(NodeNum), 3, '0') + " " + clean);
    // The node log gets the line whether or not errors.log could be written; the result reports on
    // errors.log alone.
    LOG(1, clean);
    return err == 0;
}

void TBBSCore::WRITESEMFILES() {
    const std::string folder = BBSCFG.SemaphorePath.str();
    const std::string nul(1, '\0');
    if (SemEcho) APPENDTEXT(folder + "echomail.out", nul);
    if (SemQWK) APPENDTEXT(folder + "qwkmail.out", nul);
    if (SemNews) APPENDTEXT(folder + "newsmail.out", nul);
    if (SemNet) APPENDTEXT(folder + "netmail.out", nul);
    // Clearing the flags makes a second call write nothing, so an early call and the one in the
    // destructor do not announce the same mail twice.
    SemEcho = SemQWK = SemNews = SemNet = 0;
}

// ---------------------------------------------------------------------------
// Daily statistics

void TBBSCore::UPDATEHISTORY() {
    // Adds this call's counters to today's record, or to a new one at the end of the file. The
    // counters are not cleared afterwards, so a second call in the same session would add them
    // again. Nothing is recorded before a user is known or for users flagged to stay out of the
    // history.
    if (!User || User->UserNum == -1 || (User->ThisUser.Flags & UserNoHistory)) return;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, BBSCFG.DataPath.str() + "history.dat", 16384, sizeof(RECHISTORY), 2,
                fmRWDenyNone, 0))
        return;
    const bool counts = !LocalMode && !(User->ThisUser.Flags & UserNoCallStats);
    // A new file starts the system's running call number again.
    if (fb->Created()) CHANGESYSTEMCALLS(true, counts ? 1 : 0);
    const std::string today = DATEDOS2STR(CURDATEDOS(), 1);
    RECHISTORY rec{};
    bool found = false;
    int64_t pos = 0;
    while (!fb->EOF_()) {
        // The position is taken before the read because reading moves on to the next record; the
        // update has to seek back to it to overwrite today's record.
        pos = fb->FILEPOSRECORD();
        if (!fb->READRECORD(&rec)) break;
        if (DATEDOS2STR(static_cast<uint32_t>(rec.Date), 1) == today) {
            found = true;
            break;
        }
    }
    if (found) {
        fb->SEEKRECORD(pos);
    } else {
        rec = RECHISTORY{};
        rec.Date = static_cast<int32_t>(CURDATEDOS());
        fb->SEEKRECORD(fb->FILESIZERECORD());
    }
    rec.Emails = static_cast<uint16_t>(rec.Emails + HistEmails);
    rec.Posts = static_cast<uint16_t>(rec.Posts + HistPosts);
    rec.Downloads = static_cast<uint16_t>(rec.Downloads + HistDownloads);
    rec.Uploads = static_cast<uint16_t>(rec.Uploads + HistUploads);
    // The sum is made unsigned because overflow in a signed addition is undefined in C++, while an
    // unsigned one wraps.
    rec.DownloadKB = static_cast<int32_t>(static_cast<uint32_t>(rec.DownloadKB) + HistDownloadKB);
    rec.UploadKB = static_cast<int32_t>(static_cast<uint32_t>(rec.UploadKB) + HistUploadKB);
    if (counts) rec.Calls++;
    if (User->ThisUser.Calls == 1) rec.NewUsers++;
    // The bound protects the Hourly array from an hour outside 0 to 23.
    if (!LocalMode && HistHour < 24) rec.Hourly[HistHour]++;
    fb->WRITERECORD(&rec);
    fb->CLOSESTREAM();
}

// ---------------------------------------------------------------------------
// Events and time limits

int16_t TBBSCore::MinuteOfDay() const {
    DATETIME dt = CURDATEDT();
    return static_cast<int16_t>(dt.Hour * 60 + dt.Min);
}

// Works like MINUTESUNTILEVENT but without ending the session. At minute 1430 an event at minute
// 10 gives 1440 - 1430 + 10 = 20. In the event's own minute the answer is 0, or a full day if it
// has already run today.
int16_t TBBSCore::MinutesToGo(const RECEVENT& Ev, int16_t Minute) const {
    const int16_t now = MinuteOfDay();
    if (Minute > now) return static_cast<int16_t>(Minute - now);
    if (Minute < now) return static_cast<int16_t>(1440 - now + Minute);
    return RanToday(Ev) ? 1440 : 0;
}

void TBBSCore::FINDNEXTEVENT() {
    // Cleared first, so that a file that cannot be opened, or one with no fitting event, leaves no
    // event set.
    NextEvent.Active = 0;
    EventFile.Assign(BBSCFG.DataPath.str() + "event.dat");
    bool created = false;
    // Open, or create when missing; an existing file is never emptied.
    if (!IORESET(EventFile, sizeof(RECEVENT), fmRWDenyNone) &&
        !IOOPENCREATE(EventFile, sizeof(RECEVENT), fmRWDenyNone, created))
        return;
    const int dow = DAYOFWEEK(CURDATEDOS());
    bool have = false;
    int16_t best = 0;
    // Only look while comparing: acting on a candidate here would close the
    // session for an event that is not the one finally chosen.
    while (!EventFile.Eof() && IOREAD(EventFile, &Event)) {
        // The weekday is range-checked before it indexes ExecDays. Event is the read buffer of
        // this loop and ends up holding the last record read, so use NextEvent for the chosen one.
        if (!Event.Active || Event.EvType != 0 || dow < 0 || dow > 6 || !Event.ExecDays[dow])
            continue;
        int16_t togo = MinutesToGo(Event, Event.ExecTime);
        // On a tie the earlier record in the file stays chosen.
        if (have && togo >= best) continue;
        best = togo;
        NextEvent = Event;
        have = true;
    }
    EventFile.Close();
    // Called for its effect, not its result: if the chosen event is due in this very minute, the
    // session ends now. NextEvent must be filled before this, as the call tests it.
    if (have) MINUTESUNTILEVENT(NextEvent.ExecTime);
}

// Not a plain query: when Minute is the current minute and NextEvent is active and has not run
// today, it ends the session through EVENTEXIT.
int16_t TBBSCore::MINUTESUNTILEVENT(int16_t Minute) {
    const int16_t now = MinuteOfDay();
    if (Minute > now) return static_cast<int16_t>(Minute - now);
    if (Minute < now) return static_cast<int16_t>(1440 - now + Minute);
    if (!NextEvent.Active) return Minute;
    if (RanToday(NextEvent)) return 1440;
    EVENTEXIT();
    return Minute;
}

void TBBSCore::EVENTEXIT() {
    if (!NextEvent.Active || RanToday(NextEvent)) return;
    EventExit = 1;
    LOG(1, "User disconnected for system event");
    ShowLine(GETPROMPT(137));
    LOG(1, "Event: " + NextEvent.Name.str());
    CLOSESESSION(0);
}

void TBBSCore::SETTIMELEFT(int16_t Minutes) {
    // Set even when limits are disabled, because ELAPSEDTIME counts from it. TimeEnd is not
    // wrapped at midnight: 60 minutes given at minute 1400 end at 1460.
    TimeStart = MinuteOfDay();
    TimeEnd = static_cast<int16_t>(TimeStart + Minutes);
    TimeLimitActive = 1;
    if (BBSCFG.DisableTimeLimits) {
        TimeLimitActive = 0;
        return;
    }
    LOG(1, "Setting time left to " + STRI2S(Minutes));
}

// With no limit active the answer is the full allowance of the user's security record. Otherwise
// it is TimeEnd less the current minute: a limit ending at 660, asked with T = 37800 seconds
// (minute 630), leaves 30. It goes negative once the limit has passed.
int16_t TBBSCore::TIMELEFT(int32_t T) {
    const int16_t perDay = User ? static_cast<int16_t>(User->Security.Time) : 0;
    if (!TimeLimitActive) return perDay;
    const int16_t now = T == -1 ? MinuteOfDay() : static_cast<int16_t>(T / 60);
    // A start later than the present minute means midnight has gone by, and the caller gets a new
    // full allowance counted from now.
    if (TimeStart > now) SETTIMELEFT(perDay);  // the day changed
    return static_cast<int16_t>(TimeEnd - now);
}

int16_t TBBSCore::ELAPSEDTIME() {
    const int16_t now = MinuteOfDay();
    if (TimeLimitActive && TimeStart > now)
        SETTIMELEFT(User ? static_cast<int16_t>(User->Security.Time) : 0);
    return static_cast<int16_t>(now - TimeStart);
}

std::string TBBSCore::GETCONNTYPE(uint8_t Type) {
    int word;
    if (LocalMode) {
        word = 1;
    } else {
        switch (Type) {
        case 0: word = 2; break;
        case 1: word = 3; break;
        case 2: word = 4; break;
        case 3: word = 5; break;
        case 4: word = 1; break;
        default: word = 6; break;
        }
    }
    // Prompt 150 is a list of words separated by spaces, the first for local calls and the sixth
    // for an unknown type. It is read from Prompts directly, so its first character cannot trigger
    // an action as in GETPROMPT.
    return STRWORDGET(word, Prompts[150], ' ');
}

// ---------------------------------------------------------------------------
// Theme and prompts

uint8_t TBBSCore::LOADTHEMEDATA(const std::string& NameIn, bool) {
    // Returns 0 when the theme is in use, 1 when prompts are missing and 2 when no theme could be
    // loaded. A failed theme is replaced by the default one, and a failure of the default ends the
    // loop, so there are at most two tries.
    const std::string defTheme = BBSCFG.DefaultTheme.str();
    std::string name = NameIn;
    for (;;) {
        const bool isDefault = STRUPPER(name) == STRUPPER(defTheme);
        if (GETTHEME(name, Theme)) break;
        LOGERROR("Cannot load theme: " + name);
        if (isDefault) {
            ShowLine("Unable to load a theme");
            return 2;
        }
        name = defTheme;
        // This text still comes from the prompts loaded earlier, since the new set is read after
        // the loop. During the first load it is empty.
        ShowLine(GETPROMPT(186));
    }
    // The old prompts are gone from here on, even if the result is 1. In that case the user's
    // theme and IsDefaultTheme keep their old values.
    LOADPROMPTCHAIN(Theme, Prompts, PromptSource);
    const std::string folder = Theme.FileName.str();
    if (MissingPrompts(PromptSource) == 0) {
        if (User) User->ThisUser.Theme = folder;
        IsDefaultTheme = STRUPPER(folder) == STRUPPER(defTheme);
        return 0;
    }
    const int missing = MissingPrompts(PromptSource);
    LOGERROR("Missing " + STRI2S(missing) + " prompts: prompts.dat is missing or outdated");
    // Up to 49 missing prompts are logged by number; from 50 on the total alone is logged, which
    // keeps a missing file from flooding the error log.
    if (missing < 50)
        for (int i = 0; i < PromptCount; ++i)
            if (PromptSource[i] == 0) LOGERROR("Missing prompt #" + STRI2S(i));
    ShowLine("Unable to load prompts for theme " + folder);
    return 1;
}

bool TBBSCore::LOADPROMPTCHAIN(const RECTHEME& Of, RecPromptData& Prompts_,
                               RECPROMPTSOURCE& Sources) {
    // Starting empty is what gives the order its meaning: LOADTHEMEPROMPTS fills just the numbers
    // still open, so an earlier source wins over a later one.
    DISPOSETHEMEDATA(Prompts_, Sources);
    const std::string themes = BBSCFG.ThemePath.str();
    const std::string defTheme = BBSCFG.DefaultTheme.str();
    const std::string folder = Of.FileName.str();
    bool full = LOADTHEMEPROMPTS(themes + folder + "/prompts.txt", 4, Prompts_, Sources);
    if (!full && !Of.PromptFallback.empty())
        full = LOADTHEMEPROMPTS(themes + Of.PromptFallback.str() + "/prompts.txt", 3, Prompts_,
                                Sources);
    if (!full && Of.DefPrompt && folder != defTheme)
        full = LOADTHEMEPROMPTS(themes + defTheme + "/prompts.txt", 2, Prompts_, Sources);
    if (!full) full = LOADTHEMEPROMPTS(BBSCFG.DataPath.str() + "prompts.dat", 1, Prompts_, Sources);
    return full;
}

bool TBBSCore::LOADTHEMEPROMPTS(const std::string& FileName, uint8_t Source,
                                RecPromptData& Prompts_, RECPROMPTSOURCE& Sources) {
    // Read with shared access; a theme's files may be read-only to the node.
    std::vector<std::string> lines;
    if (!READTEXTLINES(FileName, lines)) return false;
    for (const std::string& line : lines) {
        // A line is a three-digit number, one separator and the text: "137 Bye" sets prompt 137 to
        // "Bye". Prompt 0 has to be written as 000, so that other text whose number comes out as 0
        // is not taken for it.
        const std::string num = line.substr(0, 3);
        const int64_t n = STRS2I(num);
        if (!((n >= 1 && n <= PromptCount - 1) || num == "000")) continue;
        // The first text for a number wins, both within a file and across sources.
        if (Sources[static_cast<std::size_t>(n)] != 0) continue;
        // A number without text is stored as an empty prompt and still marked as loaded, so a
        // theme can blank a prompt and no fallback fills it in.
        Prompts_[static_cast<std::size_t>(n)] = line.size() > 4 ? line.substr(4) : std::string();
        Sources[static_cast<std::size_t>(n)] = Source;
    }
    return MissingPrompts(Sources) == 0;
}

void TBBSCore::DISPOSETHEMEDATA(RecPromptData& Prompts_, RECPROMPTSOURCE& Sources) {
    // Swapping with an empty string releases the memory, which clear() need not do.
    for (auto& p : Prompts_) std::string().swap(p);
    Sources.fill(0);
}

std::string TBBSCore::GETPROMPT(uint16_t Num) {
    if (Num >= PromptCount) return {};
    // A copy, so the text stays valid if a script started below changes the loaded prompts.
    std::string text = Prompts[Num];
    if (text.empty()) return text;
    const std::string rest = text.substr(1);
    // The first character decides: "!", "#" and "~" run a script and "@" shows a file, with the
    // rest of the prompt as its name or command. These have their effect during the call and
    // return an empty text, so call this once, at the moment the prompt is due.
    switch (text[0]) {
    case '!':
        SESSIONLINKS->ExecuteKPL(nullptr, rest, false);
        return {};
    case '#':
        SESSIONLINKS->ExecutePython(false, rest);
        return {};
    case '~':
        SESSIONLINKS->ExecutePython(true, rest);
        return {};
    case '@':
        if (IO) IO->OUTFILE(rest, true, 0, false, true, true);
        return {};
    default:
        return text;
    }
}

// The word before the first space, in upper case: "yn Continue?" gives "YN". Without a space the
// whole prompt is returned. It reads the stored text directly and starts no action.
std::string TBBSCore::PROMPTKEYS(uint16_t Num) {
    if (Num >= PromptCount) return {};
    const std::string& p = Prompts[Num];
    return STRUPPER(p.substr(0, p.find(' ')));
}

// The counterpart of PROMPTKEYS: "yn Continue?" gives "Continue?", and a prompt without a space
// comes back whole.
std::string TBBSCore::PROMPTTEXT(uint16_t Num) {
    if (Num >= PromptCount) return {};
    const std::string& p = Prompts[Num];
    std::size_t sp = p.find(' ');
    return sp == std::string::npos ? p : p.substr(sp + 1);
}

// ---------------------------------------------------------------------------
// Templates and file variants

std::unique_ptr<TIniFile> TBBSCore::READTEMPLATE(const std::string& Name, bool FreeIt) {
    Template = RecTemplateData{};
    const std::string themes = BBSCFG.ThemePath.str();
    // Looks in the theme's own text folder, then its fallback theme, then the default theme if the
    // theme allows it. If none has the file, the plain name is still opened, and the default
    // values below apply to what cannot be read.
    std::string file = FINDTEMPLATE(Theme.TextPath.str() + Name, "ini");
    if (file.empty() && !Theme.TextFallback.empty())
        file = FINDTEMPLATE(themes + Theme.TextFallback.str() + "/text/" + Name, "ini");
    if (file.empty() && Theme.DefText)
        file = FINDTEMPLATE(themes + BBSCFG.DefaultTheme.str() + "/text/" + Name, "ini");
    if (file.empty()) file = Theme.TextPath.str() + Name + ".ini";

    auto ini = std::make_unique<TIniFile>(file);
    // Negative numbers become 0, because a cast to the unsigned fields would turn them into large
    // values.
    auto number = [](const std::string& t) -> int64_t {
        int64_t v = STRS2I(t);
        return v < 0 ? 0 : v;
    };
    for (int i = 1; i <= 10; ++i) {
        const std::string v = ini->READSTRING("Coords", "Coord" + STRI2S(i), "0,0,0");
        Template.Coords[i].X = static_cast<uint16_t>(number(STRWORDGET(1, v, ',')));
        Template.Coords[i].Y = static_cast<uint16_t>(number(STRWORDGET(2, v, ',')));
        Template.Coords[i].Attr = static_cast<uint8_t>(number(STRWORDGET(3, v, ',')));
    }
    static const char* const sections[5] = {"", "Percent", "Percent2", "Percent3", "Percent4"};
    for (int i = 1; i <= 4; ++i) {
        RECPERCENT& b = Template.Bars[i];
        const char* s = sections[i];
        b.Size = static_cast<uint8_t>(ini->READINTEGER(s, "bar_length", 20));
        b.LowChar = static_cast<char>(ini->READINTEGER(s, "low_char", 176));
        b.LowAttr = static_cast<uint8_t>(ini->READINTEGER(s, "low_attr", 8));
        b.HighChar = static_cast<char>(ini->READINTEGER(s, "high_char", 178));
        b.HighAttr = static_cast<uint8_t>(ini->READINTEGER(s, "high_attr", 31));
        b.Format = static_cast<uint8_t>(ini->READINTEGER(s, "bar_format", 0));
        b.Y = static_cast<uint8_t>(ini->READINTEGER(s, "location_y", 0));
        b.X = static_cast<uint8_t>(ini->READINTEGER(s, "location_x", 0));
        b.Active = ini->READBOOLEAN(s, "active", false) ? 1 : 0;
    }
    for (int i = 1; i <= 30; ++i) Template.Texts[i] = ini->READSTRING("Prompts", "str" + STRI2S(i), "");
    // Only Template is fitted to the screen. Rows that a caller reads from the returned INI file
    // are still those of the original design.
    if (IO) FitTemplateRows(Template, IO->ScreenRows);
    if (FreeIt) return nullptr;
    return ini;
}

std::string TBBSCore::FINDTEMPLATE(const std::string& Base, const std::string& Ext) {
    if (Base.empty()) return {};
    const std::string folder = JUSTPATH(Base);
    const std::string name = JUSTFILE(Base);
    // Only the file name decides: a BBS root whose folders have a dot in
    // their names still gets its variants looked up.
    if (name.find('.') != std::string::npos) return Base;
    const int cols = IO ? IO->ScreenCols : 80;
    const int rows = IO ? IO->ScreenRows : 25;
    const std::string mask = name + ".*" + Ext;

    std::vector<std::string> list;
    int64_t bestCols = 0, bestRows = 0;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    while (struct dirent* e = ::readdir(dir)) {
        const std::string file = e->d_name;
        if (!WILDMATCH(mask, file, true)) continue;
        struct stat st;
        // Folder and file are joined without a separator, so the folder part has to keep its
        // closing slash.
        if (::stat((folder + file).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        std::string n = file, p1, p2, p3;
        DISPLAYSPLIT(n, p1, p2, p3);
        int64_t c = 0, r = 0;
        // The part before the extension may give a screen size: "c132x50" is read as 132 columns
        // and 50 rows, and "c80" as 80 columns with rows left at 0. A 0 means no demand, so a
        // plain file fits any screen.
        if (!p2.empty() && p2[0] == 'c') {
            std::size_t x = p2.find('x');
            c = STRS2I(p2.substr(1, x == std::string::npos ? std::string::npos : x - 1));
            r = x == std::string::npos ? 0 : STRS2I(p2.substr(x + 1));
        }
        // Variants larger than the caller's screen in either direction are left out.
        if ((c > 0 && c > cols) || (r > 0 && r > rows)) continue;
        if (c == bestCols && r == bestRows) {
            list.push_back(file);
        } else if (c > bestCols || r > bestRows) {
            // A larger fitting size discards the files gathered so far. On a 132 by 50 screen
            // "main.c132x50.ini" therefore replaces "main.ini".
            list.clear();
            list.push_back(file);
            bestCols = c;
            bestRows = r;
        }
    }
    ::closedir(dir);
    if (list.empty()) return {};
    if (list.size() == 1) return folder + list[0];
    // Files of the same best size are equal choices, and one is picked at random, so a screen can
    // have several looks.
    return folder + list[static_cast<std::size_t>(std::rand()) % list.size()];
}

// Takes the parts off from the right, leaving the rest in Name: "main.1.c80x25.ini" gives "main",
// "1", "c80x25" and "ini". With fewer dots the leftmost parts stay empty, so "main.ini" fills just
// Part3.
void TBBSCore::DISPLAYSPLIT(std::string& Name, std::string& Part1, std::string& Part2,
                            std::string& Part3) {
    Part1.clear();
    Part2.clear();
    Part3.clear();
    auto takeLast = [&Name](std::string& part) {
        std::size_t dot = Name.rfind('.');
        if (dot == std::string::npos) return false;
        part = Name.substr(dot + 1);
        Name.erase(dot);
        return true;
    };
    if (takeLast(Part3) && takeLast(Part2)) takeLast(Part1);
}
