// TBBSIO's display codes: the value of each two-character code. Most codes
// only give a value (ValueCodes) or set the format of the next one
// (FormatCodes); the few that act on the terminal or the session are the
// switch of CodeValue. See docs/terminal.md.

#include <algorithm>
#include <cstdlib>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// The key code GETKEY returns for Enter, a carriage return; the code PE waits for it.
constexpr uint8_t KeyEnter = 13;

// Takes a plain char of any value. std::isdigit would need a cast to unsigned char first, because
// a negative argument is undefined there.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Without a console there is no attribute to read, so 7 stands in, and the codes SA and !0 to !9
// still have something to store.
uint8_t CurrentAttr() { return CONSOLE ? CONSOLE->TextAttr : 7; }

// Names of the date formats 1..4, as the code "UF" shows them. Format 3
// is typed and shown year, month, day, and its name says so.
constexpr const char* DateFormatNames[4] = {"MM/DD/YY", "DD/MM/YY", "YY/MM/DD", "Ask     "};

// The codes whose values the message and file bases own.
bool BaseValue(const std::string& Code, TMsgBaseLink* Msgs, TFileBaseLink* Files, char Protocol,
               std::string& Value) {
    // Compares against a short list of literals, so the two lists below are the one place that
    // decides which codes belong here. A code missing from them is reported as not handled, even
    // if the chain further down has a branch for it.
    auto among = [&Code](std::initializer_list<const char*> List) {
        return std::any_of(List.begin(), List.end(), [&Code](const char* C) { return Code == C; });
    };
    // The two groups are kept apart because they need different objects: m codes read Msgs, f
    // codes read Files. Either pointer may be null while the other is set, and a code fails over
    // to its neutral value only when its own object is missing.
    const bool m = among({"MB", "MF", "MG", "MS", "MN", "MT"});
    const bool f = among({"DP", "FB", "FG", "FS", "FT"});
    if (!m && !f) return false;
    // Past this test the branches dereference Msgs and Files freely. A new code must therefore
    // join the right list above, and if it is a count it also belongs in the "0" list below, since
    // other codes become empty text.
    if ((m && !Msgs) || (f && !Files)) {
        // No such object: the neutral value.
        Value = Code == "MF" || Code == "MT" || Code == "FT" ? "0" : "";
        // True means the code was recognised, not that data was found. Returning false here would
        // send CodeValue on to its switch, which would report a known code as no code at all.
        return true;
    }
    if (Code == "DP")
        Value = Files->LOADPROTOCOLBYKEY(Protocol) ? Files->CurrentProtocol.Desc.str() : "";
    else if (Code == "FB")
        Value = Files->CurrentBase.Name.str();
    else if (Code == "FG")
        Value = Files->CurrentGroup.Name.str();
    else if (Code == "FS")
        Value = Files->CurrentGroup.ShortName.str();
    else if (Code == "FT")
        Value = STRI2S(GETTOTALFILES(Files->CurrentBase));
    else if (Code == "MB")
        Value = Msgs->MBase.Name.str();
    else if (Code == "MF")
        Value = STRI2S(Msgs->DraftCount);
    else if (Code == "MG")
        Value = Msgs->MGroup.Name.str();
    else if (Code == "MS")
        Value = Msgs->MGroup.ShortName.str();
    else if (Code == "MT")
        Value = STRI2S(Msgs->GETTOTALMESSAGES(Msgs->MBase));
    else if (Code == "MN") {
        // NetAddr counts from 1 and the descriptions from 0, so slot 3 reads NetDesc[2]. Slots
        // outside 1 to 50, including 0, give empty text instead of reading past the table. A base
        // with a QwkNetID above 0 never gets this far and shows that network's name.
        const int slot = Msgs->MBase.NetAddr;
        if (Msgs->MBase.QwkNetID > 0)
            Value = Msgs->GETQWKNETNAME();
        else
            Value = slot >= 1 && slot <= 50 ? BBSCFG.NetDesc[slot - 1].str() : "";
    }
    return true;
}

// What a value code reads: the terminal layer, the session (may be null)
// and the caller (an empty record and level without one).
struct TCodeFacts {
    // The struct holds references and raw pointers and owns nothing. CodeValue builds it on its
    // stack for one lookup, so a reader must return its text by value and keep no part of the
    // struct.
    TBBSIO& IO;
    TBBSCore* Core;
    // Null without a caller. Needed beside U because the mail counts EmailNew and EmailTotal
    // belong to the user object, not to its record.
    TBBSUser* User;
    // Never null, so readers that use only U or Sec need no test for a missing caller. Core and
    // User do need one.
    const RECUSER& U;
    const RECSECURITY& Sec;
};

std::string Num(int64_t V) { return STRI2S(V); }

// Word N of prompt Prompt, as the codes that name a setting show it.
std::string Word(const TCodeFacts& F, uint16_t Prompt, int N) {
    // Words are separated by blanks and N counts from 1: the code UE passes EditType + 1, so an
    // EditType of 0 shows the first word. The prompt's word order is therefore part of the
    // contract with these codes. Without a session there are no prompts and the result is empty.
    return F.Core ? STRWORDGET(N, F.Core->Prompts[Prompt], ' ') : std::string();
}

// One row of the table below. CodeValue scans the rows in order and stops at the first match, so a
// second row with the same code would never be reached.
struct TValueCode {
    // Two characters and the closing zero of the literal. A longer code does not compile.
    char Code[3];
    // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a
    // reader needs must come through TCodeFacts or a global such as BBSCFG.
    std::string (*Read)(const TCodeFacts& F);
};

// The codes that give a value and do nothing else.
const TValueCode ValueCodes[] = {
    {"AG", [](const TCodeFacts& F) { return F.U.Birthday ? Num((CURDATEJULIAN() - F.U.Birthday) / 365) : Num(0); }},
    {"AS", [](const TCodeFacts& F) { return F.IO.OUTON(F.U.SigUse); }},
    {"AV", [](const TCodeFacts& F) { return F.IO.OUTYN(F.Core && F.Core->NodeInfo.Available); }},
    {"BD", [](const TCodeFacts& F) { return F.Core ? F.Core->GETCONNTYPE(F.Core->NodeInfo.ConnType) : std::string(); }},
    {"BE", [](const TCodeFacts&) { return std::string(1, '\a'); }},
    {"BI", [](const TCodeFacts& F) { return DATEJULIAN2STR(F.U.Birthday, F.U.DateType); }},
    {"BL", [](const TCodeFacts&) { return BBSCFG.BBSLocation.str(); }},
    {"BN", [](const TCodeFacts&) { return BBSCFG.BBSName.str(); }},
    {"CM", [](const TCodeFacts& F) { return F.IO.OUTON(F.U.NodeChat); }},
    {"CS", [](const TCodeFacts& F) { return Num(F.U.Calls); }},
    {"CT", [](const TCodeFacts& F) { return Num(F.U.CallsToday); }},
    {"DA", [](const TCodeFacts& F) { return DATEDT2STR(CURDATEDT(), F.U.DateType); }},
    {"DK", [](const TCodeFacts& F) { return Num(F.U.DLk); }},
    {"DL", [](const TCodeFacts& F) { return Num(F.U.DLs); }},
    {"DT", [](const TCodeFacts& F) { return Num(F.U.DLsToday); }},
    {"DN", [](const TCodeFacts&) { return BBSCFG.DomainName.str(); }},
    {"FK", [](const TCodeFacts& F) { return Num(F.U.ULk); }},
    {"FU", [](const TCodeFacts& F) { return Num(F.U.ULs); }},
    {"FO", [](const TCodeFacts& F) { return DATEUNIX2STR(static_cast<uint32_t>(F.U.FirstOn), F.U.DateType); }},
    {"HK", [](const TCodeFacts& F) { return F.IO.OUTON(F.U.HotKeys); }},
    {"IL", [](const TCodeFacts& F) { return F.IO.OUTON(F.Core && F.Core->NodeInfo.Invisible); }},
    {"KT", [](const TCodeFacts& F) { return Num(F.U.DLkToday); }},
    // A caller who never called before has no date to show; a blank would
    // look like a field the system failed to fill.
    {"LO", [](const TCodeFacts& F) {
         // LastOn is tested before the conversion because 0 is a marker here, not a moment in
         // time.
         return F.U.LastOn == 0 ? std::string("Never")
                                : DATEUNIX2STR(static_cast<uint32_t>(F.U.LastOn), F.U.DateType);
     }},
    {"MD", [](const TCodeFacts& F) { return F.Core && F.Core->Menu ? F.Core->Menu->MenuDescription() : std::string(); }},
    {"ME", [](const TCodeFacts& F) { return Num(F.U.Emails); }},
    {"MP", [](const TCodeFacts& F) { return Num(F.U.Posts); }},
    {"ML", [](const TCodeFacts& F) { return F.IO.OUTON(F.U.UseMIndex); }},
    {"MU", [](const TCodeFacts& F) { return Num(F.User ? F.User->EmailNew : 0); }},
    {"MW", [](const TCodeFacts& F) { return Num(F.User ? F.User->EmailTotal : 0); }},
    {"ND", [](const TCodeFacts& F) { return Num(F.Core ? F.Core->NodeNum : 0); }},
    {"NE", [](const TCodeFacts& F) { return Num(F.Core ? F.Core->MINUTESUNTILEVENT(F.Core->NextEvent.ExecTime) : 0); }},
    {"NT", [](const TCodeFacts&) { return Num(BBSCFG.MaxNodes); }},
    {"OS", [](const TCodeFacts&) { return KELVOXBUILDNAME().substr(0, KELVOXBUILDNAME().find('/')); }},
    {"PC", [](const TCodeFacts& F) {
         // Posts per hundred calls, rounded to the nearest whole number by adding half the divisor
         // first: 5 posts in 3 calls give (500 + 1) / 3 = 167. The cast widens the product before
         // it can overflow, and a caller with no calls gets 0 instead of a division by zero.
         return Num(F.U.Calls > 0 ? (static_cast<int64_t>(F.U.Posts) * 100 + F.U.Calls / 2) / F.U.Calls : 0);
     }},
    {"PI", [](const TCodeFacts&) { return std::string("|"); }},
    {"PW", [](const TCodeFacts&) { return Num(BBSCFG.ForcePasswordDays); }},
    {"QA", [](const TCodeFacts& F) { return F.U.Archive.str(); }},
    {"QE", [](const TCodeFacts& F) { return F.IO.OUTYN(F.U.QwkExtended); }},
    {"QL", [](const TCodeFacts& F) { return F.IO.OUTYN(F.U.QwkFiles); }},
    {"RD", [](const TCodeFacts& F) { return Num(F.Sec.DLRatio); }},
    {"RK", [](const TCodeFacts& F) { return Num(F.Sec.DLKRatio); }},
    {"SB", [](const TCodeFacts& F) { return Num(F.Sec.MaxTB); }},
    {"SC", [](const TCodeFacts& F) { return Num(F.Sec.MaxCalls); }},
    {"SK", [](const TCodeFacts& F) { return Num(F.Sec.MaxDLk); }},
    {"ST", [](const TCodeFacts& F) { return Num(F.Sec.Time); }},
    {"SX", [](const TCodeFacts& F) { return Num(F.Sec.MaxDLs); }},
    {"SD", [](const TCodeFacts& F) { return F.Sec.Desc.str(); }},
    {"SI", [](const TCodeFacts& F) { return F.Core ? F.Core->SessionID : std::string(); }},
    {"SL", [](const TCodeFacts& F) { return Num(F.U.Security); }},
    {"SN", [](const TCodeFacts&) { return BBSCFG.SysopName.str(); }},
    {"SP", [](const TCodeFacts& F) { return Num(F.Sec.PCRatio); }},
    {"TB", [](const TCodeFacts& F) { return Num(F.U.TimeBank); }},
    {"TC", [](const TCodeFacts&) { return Num(BBSCFG.SystemCalls); }},
    {"TE", [](const TCodeFacts& F) { return Word(F, 516, F.IO.Graphics == 1 ? 2 : 1); }},
    {"TI", [](const TCodeFacts&) { return TIMEDT2STR(CURDATEDT(), 1); }},
    {"TM", [](const TCodeFacts&) { return TIMEDT2STR(CURDATEDT(), 0); }},
    {"TS", [](const TCodeFacts&) { return TIMEDT2STR(CURDATEDT(), 2); }},
    {"TL", [](const TCodeFacts& F) { return Num(F.Core ? F.Core->TIMELEFT() : 0); }},
    {"TO", [](const TCodeFacts& F) { return Num(F.Core ? F.Core->ELAPSEDTIME() : 0); }},
    {"TT", [](const TCodeFacts& F) { return F.IO.TermType; }},
    {"U#", [](const TCodeFacts& F) { return Num(F.U.PermIdx); }},
    {"UA", [](const TCodeFacts& F) { return F.U.Address.str(); }},
    {"UC", [](const TCodeFacts& F) { return F.U.City.str(); }},
    {"UD", [](const TCodeFacts& F) { return F.U.DataPhone.str(); }},
    {"UH", [](const TCodeFacts& F) { return F.U.Handle.str(); }},
    {"UI", [](const TCodeFacts& F) { return F.U.UserNote.str(); }},
    {"UK", [](const TCodeFacts& F) { return F.U.Email.str(); }},
    {"UN", [](const TCodeFacts& F) { return F.U.RealName.str(); }},
    {"UP", [](const TCodeFacts& F) { return F.U.HomePhone.str(); }},
    {"UZ", [](const TCodeFacts& F) { return F.U.ZipCode.str(); }},
    {"UB", [](const TCodeFacts& F) { return Word(F, 517, F.U.FileList == 0 ? 1 : 2); }},
    {"UE", [](const TCodeFacts& F) { return Word(F, 518, F.U.EditType + 1); }},
    {"UF", [](const TCodeFacts& F) {
         // DateType counts from 1 and the array from 0, so type 3 shows entry 2, "YY/MM/DD". A
         // type outside 1 to 4 gives empty text instead of an index outside the array.
         return F.U.DateType >= 1 && F.U.DateType <= 4 ? DateFormatNames[F.U.DateType - 1] : std::string();
     }},
    {"UG", [](const TCodeFacts& F) { return Word(F, 519, F.U.Gender == 'F' ? 1 : F.U.Gender == 'M' ? 2 : 3); }},
    {"UJ", [](const TCodeFacts& F) { return Word(F, 520, F.U.MReadType == 0 ? 1 : 2); }},
    {"UL", [](const TCodeFacts& F) { return F.Core ? F.Core->Theme.Desc.str() : std::string(); }},
    {"UM", [](const TCodeFacts& F) { return F.IO.OUTON(F.U.UseEIndex); }},
    {"UO", [](const TCodeFacts& F) { return F.Core ? F.Core->Country : std::string(); }},
    {"UX", [](const TCodeFacts& F) { return F.Core ? F.Core->HostName : std::string(); }},
    {"UY", [](const TCodeFacts& F) { return F.Core ? F.Core->IPAddress : std::string(); }},
    {"UQ", [](const TCodeFacts& F) { return Word(F, 521, F.U.UseQuoteWin ? 2 : 1); }},
    {"US", [](const TCodeFacts& F) { return Num(F.IO.ScreenCols) + "x" + Num(F.IO.ScreenRows); }},
    {"VR", [](const TCodeFacts&) { return std::string(KelvoxVersion); }},
    {"XD", [](const TCodeFacts& F) {
         // An Expires of 0 is answered first; the subtraction below would otherwise show today's
         // whole day number. The cast to int64_t there keeps the difference signed before abs
         // takes it.
         if (F.U.Expires == 0) return std::string("0");
         return Num(std::abs(static_cast<int64_t>(F.U.Expires) - CURDATEJULIAN()));
     }},
    {"XS", [](const TCodeFacts& F) { return Num(F.U.ExpiresTo); }},
    {"XX", [](const TCodeFacts&) { return std::string(); }},
    {"[E", [](const TCodeFacts&) { return std::string("\x1b["); }},
};

// One row of FormatCodes. A match prints nothing: CodeValue only stores the mode and marks it
// pending, and the format is applied later.
struct TFormatCode {
    char Code[3];
    uint8_t Mode;  // FmtMode of the value that follows
};

// The codes that set the format of the value or text that follows.
constexpr TFormatCode FormatCodes[] = {
    {"#B", 18}, {"#I", 19}, {"#H", 28}, {"#V", 25}, {"#X", 26}, {"#Y", 24}, {"$C", 3},
    {"$D", 4},  {"$L", 2},  {"$R", 1},  {"$T", 23}, {"$X", 17}, {"$c", 22}, {"$l", 21},
    {"$r", 20}, {"CH", 27}, {"DF", 5},  {"DI", 16}, {"FD", 31}, {"FL", 30}, {"HX", 32},
    {"IN", 12}, {"IS", 14}, {"RP", 13}, {"SF", 29}, {"[A", 8},  {"[B", 9},  {"[C", 10},
    {"[D", 11}, {"[L", 15}, {"[X", 6},  {"[Y", 7},
};

// Packs two characters into one number so that a switch can choose by both: 'C', 'L' gives 67 *
// 256 + 76 = 17228. It must stay constexpr to serve in case labels, and the casts keep a character
// above 127 from turning negative and spoiling the high byte.
constexpr int Key(char A, char B) { return (static_cast<uint8_t>(A) << 8) | static_cast<uint8_t>(B); }

}  // namespace

// Looks Code up in a fixed order: families by first character, format codes, value codes, base
// codes, then the codes that act. The first match ends the search. The two flags tell three
// outcomes apart: a value, possibly empty (both true); an action without text (HasValue false); no
// code (both false), where FileCode prints the characters as they came. Code must hold two
// characters, since both are read without a length test.
std::string TBBSIO::CodeValue(const std::string& Code, bool& IsCode, bool& HasValue) {
    IsCode = true;
    HasValue = true;
    const char a = Code[0], b = Code[1];
    TBBSUser* user = Core ? Core->User : nullptr;
    // Static because the facts below refer to these records instead of copying them. They stand
    // for "no caller", so text fields read as empty and counts as 0 without a test in each reader.
    static const RECUSER noUser{};
    static const RECSECURITY noSecurity{};
    const RECUSER& u = user ? user->ThisUser : noUser;
    // The ending for a code that did its work and has nothing to print.
    auto act = [&HasValue]() {
        HasValue = false;
        return std::string();
    };
    // The ending for characters that are no code. Use it before changing any state, so that text
    // which merely looks like a code has no side effect.
    auto notCode = [&IsCode, &HasValue]() {
        IsCode = false;
        HasValue = false;
        return std::string();
    };

    // Families of codes that share their first character.
    switch (a) {
    case '!':
        if (!IsDigit(b)) return notCode();
        // Slot 0 to 9 takes column, row and attribute together. Without a console the position
        // stored is 1, 1, the top left corner.
        ScreenInfo[static_cast<std::size_t>(b - '0')] = {
            static_cast<uint16_t>(CONSOLE ? CONSOLE->CursorX : 1),
            static_cast<uint16_t>(CONSOLE ? CONSOLE->CursorY : 1), CurrentAttr()};
        return act();
    case '&':
        // The second character selects entry 1 to 20: '1' to '9' are 1 to 9, '0' is 10 and 'A' to
        // 'J' are 11 to 20, so &C reads entry 13. Entry 0 is not reachable from here.
        if (b >= '1' && b <= '9') return PromptInfo[static_cast<std::size_t>(b - '0')];
        if (b == '0') return PromptInfo[10];
        if (b >= 'A' && b <= 'J') return PromptInfo[static_cast<std::size_t>(b - 'A' + 11)];
        return notCode();
    case '-':
        if (b != 'Y' && b != 'N') return notCode();
        // The flag is stored beside the answer because a default of "no" is itself 0 and could not
        // be told from no default at all.
        YNDefaultSet = 1;
        YNDefault = b == 'Y';
        return act();
    case '0':
    case '1':
    case '2':
    case '3':
        // Colours run from 00 to 31. The case labels already limit the first digit to 3, and the
        // sum rejects 32 to 39, which then stay plain text.
        if (!IsDigit(b) || (a - '0') * 10 + (b - '0') > 31) return notCode();
        return PIPE2ANSI(static_cast<uint8_t>((a - '0') * 10 + (b - '0')));
    case 'T':
        // Only T0 to T9 are theme colours. Other codes with a T, such as TL or TI, must break out
        // of the switch and not end in notCode, because they are found in the tables further down.
        // The same holds for U below.
        if (IsDigit(b))
            return Core ? ATTR2ANSI(Core->Theme.Colors[static_cast<std::size_t>(b - '0')])
                        : std::string();
        break;
    case 'U':
        // U1 to U3 read entries 0 to 2; without a caller they come from the empty record.
        if (b >= '1' && b <= '3') return u.OptionalData[b - '1'].str();
        break;
    default:
        break;
    }

    // Compares exactly two characters, case included: $C and $c are different format codes.
    auto named = [&Code](const char* Name) { return Code[0] == Name[0] && Code[1] == Name[1]; };
    for (const TFormatCode& f : FormatCodes) {
        if (!named(f.Code)) continue;
        // Mode and pending flag are set together. FileCode looks at FmtPending after the code has
        // been parsed and then lets FormatParams read the rest from the same source. Two format
        // codes in a row would leave the later mode in place.
        FmtMode = f.Mode;
        FmtPending = 1;
        return act();
    }
    // Built after the families and format codes, which do not need it. Core and user may be null
    // here, while the two references always point to a record.
    const TCodeFacts facts{*this, Core, user, u, user ? user->Security : noSecurity};
    for (const TValueCode& v : ValueCodes)
        if (named(v.Code)) return v.Read(facts);
    std::string value;
    // A session may exist without message or file bases, so each pointer is passed on as it is and
    // BaseValue chooses the neutral value.
    if (BaseValue(Code, Core ? Core->Msgs : nullptr, Core ? Core->FileBase : nullptr, u.Protocol,
                  value))
        return value;

    // The codes that act.
    switch (Key(a, b)) {
    // AA and AO take effect in the middle of a file, because OUTFILE tests AllowAbort again while
    // it sends. It puts back the earlier setting at the end, so the change does not outlive the
    // file.
    case Key('A', 'A'): AllowAbort = 1; break;
    case Key('A', 'O'): AllowAbort = 0; break;
    case Key('B', 'S'): OUTBS(1, true); break;
    case Key('C', 'D'): if (Core) SETCOLORMODE(Core->Theme.ColorMode); break;
    case Key('C', 'L'): ANSICLEAR(); break;
    case Key('C', 'N'): SETCOLORMODE(1); break;
    case Key('C', 'Y'): SETCOLORMODE(2); break;
    // The line end is written directly and not through OUTFILE's loop, so PausePtr is raised here
    // to keep the page count in step with the screen.
    case Key('C', 'R'): BUFADDSTR("\r\n"); PausePtr++; break;
    // Flushed before the wait; otherwise the text in front of the delay would still sit in the
    // buffer during the half second and appear after it.
    case Key('D', 'E'): BUFFLUSH(); WAITMS(500); break;
    case Key('I', 'B'): UseInBrackets = 1; break;
    case Key('I', 'F'): UseInField = 0; break;
    case Key('L', 'C'): SETCOLORMODE(LastColorMode); break;
    case Key('L', 'F'): SETFONTMODE(LastFontMode); break;
    // Gives a value but stands among the actions because reading it may first start a new count.
    // It returns directly, so HasValue stays true.
    case Key('N', 'A'):
        // Counted again at most every 30 seconds, unless a scan is running.
        if (!Core) return Num(0);
        // The comparison is strict: a count 30 seconds old is still used, one of 31 seconds is
        // renewed.
        if (!Core->OnlineScan && CURDATEUNIX() - Core->OnlineScanTime > 30) WHOSONLINE(true);
        return Num(Core->OnlineCount);
    case Key('P', 'A'): PAUSESCREEN(); break;
    case Key('P', 'B'): PURGEINPUTBUFFER(); break;
    case Key('P', 'D'): MCISpacePad = 1; break;
    case Key('P', 'E'):
        // Keys typed ahead are dropped first, so an Enter pressed earlier cannot end the wait at
        // once.
        PURGEINPUTBUFFER();
        // The whole work is in the condition, hence the empty body. Keys other than Enter are read
        // and thrown away. The shutdown and KEYBOARD tests end the loop when Enter can no longer
        // be expected; without them the session could hang here.
        while (GETKEY() != KeyEnter && !(Core && Core->ShutDown) && KEYBOARD) {
        }
        break;
    case Key('P', 'N'): PURGEINPUTBUFFER(); GETKEY(); break;
    // Switches paging off for the rest of a file. OUTFILE saved the earlier setting and restores
    // it.
    case Key('P', 'O'): AllowPause = 0; break;
    case Key('Q', 'O'): SESSIONLINKS->ShowRandomQuote(); break;
    // Returned as text and not sent, so the colour change takes its place in the output like any
    // other value. It uses what SA stored last.
    case Key('R', 'A'): return ATTR2ANSI(SavedAttr);
    // Does nothing until SS has stored a screen. The image is kept, so it can be restored more
    // than once.
    case Key('R', 'S'): if (SavedScreen) REMOTERESTORE(*SavedScreen); break;
    case Key('S', 'A'): SavedAttr = CurrentAttr(); break;
    case Key('S', 'S'):
        if (CONSOLE) {
            // Allocated on first use and then reused; a second SS overwrites the first, as there
            // is one image and no stack of them.
            if (!SavedScreen) SavedScreen = std::make_unique<TBUFFERIMAGEREC>();
            CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(ScreenCols - 1),
                                    static_cast<uint8_t>(ScreenRows), *SavedScreen);
        }
        break;
    case Key('T', 'F'): if (Core) SETFONTMODE(Core->Theme.FontMode); break;
    case Key('[', '0'):
    case Key('[', '1'):
        // The sequences hide (0) and show (1) the terminal's cursor. They are left out without
        // graphics, where they could appear as stray characters, and flushed at once so the cursor
        // changes without waiting for more output.
        if (Graphics) {
            BUFADDSTR(b == '0' ? "\x1b[?25l" : "\x1b[?25h");
            BUFFLUSH();
        }
        break;
    case Key('[', 'K'): ANSICLREOL(); break;
    default: return notCode();
    }
    // Reached by the cases that break: the action is done and there is no text. NA, RA and the
    // default return on their own.
    return act();
}
