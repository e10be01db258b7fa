// KPL_Builtins: what each built-in procedure id does.
#include <cmath>
#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/BBS_DATABASE.h"
#include "foundation/m_Bits.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Random.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Ansi_Buffer.h"
#include "script/KPL_Execute.h"
#include "script/KPL_Objects.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"

namespace {

// Tag in the first four bytes of a script's file variable; the next four bytes hold the file's
// number. FileOf tests both, so a variable that was never assigned is not taken for an open file.
constexpr uint32_t FileMagic = 0x464C504B;  // "KPLF" at the start of a file variable

// Converting a double outside the int64 range, or NaN, is undefined in C++, so both ends are
// pinned first. The limit is 2^63, one above INT64_MAX, because that is the nearest value a double
// can hold. In range, the fraction is dropped toward zero: -2.7 gives -2.
int64_t ToInt64(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 9.2233720368547758e18) return INT64_MAX;
    if (V <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(V);
}

// Script characters arrive as strings. An empty one becomes a space, so the padding, splitting and
// stripping entries have a character to work with.
char FirstChar(const std::string& S) { return S.empty() ? ' ' : S[0]; }

// Writes a Pascal string: the length in byte 0, then the text with no terminator. P must have room
// for Cap + 1 bytes, and Cap may not pass 255, the most the length byte can hold. Bytes after the
// text keep their old content.
void SetPStr(uint8_t* P, std::size_t Cap, const std::string& S) {
    std::size_t L = std::min(Cap, S.size());
    P[0] = static_cast<uint8_t>(L);
    std::memcpy(P + 1, S.data(), L);
}

// Pascal's Copy: from a 1-based position, clamped to the text.
std::string Copy(const std::string& S, int64_t Pos, int64_t Count) {
    // Raising the position does not shorten Count: Copy("HELLO", -1, 2) gives "HE". A count past
    // the end stops at the end, so Copy("HELLO", 4, 10) gives "LO".
    if (Pos < 1) Pos = 1;
    if (Count <= 0 || Pos > int64_t(S.size())) return "";
    return S.substr(static_cast<std::size_t>(Pos - 1), static_cast<std::size_t>(Count));
}

// Builds the DOS attribute bits from Unix data: 0x10 directory, 0x01 read-only, 0x02 hidden, 0x20
// ordinary file. A leading dot stands for hidden, so a writable file ".profile" gets 0x22.
// Read-only looks at the owner's write bit, not at what this process may do.
uint8_t DosAttr(const struct stat& St, const std::string& Name) {
    uint8_t A = 0;
    if (S_ISDIR(St.st_mode)) A |= 0x10;
    if (!(St.st_mode & S_IWUSR)) A |= 0x01;
    if (!Name.empty() && Name[0] == '.') A |= 0x02;
    if (S_ISREG(St.st_mode)) A |= 0x20;
    return A;
}

// Fills the directory variables with the next entry; after the last the
// variables keep it and the search result is 18 (no more files).
void DirNext(TInterpEngine& E) {
    // No search has been started, or id 80 has ended it.
    if (!E.Dir) {
        E.DirResult = 18;
        return;
    }
    auto& D = *E.Dir;
    while (D.Next < D.Names.size()) {
        // Next moves on before the entry is tested, so a skipped name is not met again on the
        // following call.
        const std::string& Name = D.Names[D.Next++];
        struct stat St {};
        // An entry that vanished after the names were gathered is passed over. lstat describes a
        // symbolic link itself, which therefore counts neither as a directory nor as an ordinary
        // file.
        if (::lstat((D.Folder + Name).c_str(), &St) != 0) continue;
        uint8_t A = DosAttr(St, Name);
        // Directories and hidden entries appear only when the search asked for them; the other
        // bits never exclude anything. With Attr 0x10 a folder ".git" has 0x12, passes this test
        // and is dropped by the next one.
        if ((A & 0x10) && !(D.Attr & 0x10)) continue;
        if ((A & 0x02) && !(D.Attr & 0x02)) continue;
        SetPStr(E.DirName, 255, Name);
        // The script's size variable is a signed 32-bit number, so a 3 GB file reports 2147483647
        // rather than a negative size.
        E.DirSize = static_cast<int32_t>(std::min<off_t>(St.st_size, INT32_MAX));
        E.DirTime = static_cast<int32_t>(DATEUNIX2DOS(static_cast<uint32_t>(St.st_mtime)));
        E.DirAttr = A;
        E.DirResult = 0;
        return;
    }
    E.DirResult = 18;
}

// The engine's open file a file variable names; Make gives one to a
// variable that has none yet. Null when the variable names none.
TInterpEngine::TOpenFile* FileOf(TInterpEngine& E, const TKplRef& R, bool Make) {
    if (R.Addr == nullptr || R.Type != vtFile) return nullptr;
    uint32_t Magic = 0, Index = 0;
    std::memcpy(&Magic, R.Addr, 4);
    std::memcpy(&Index, R.Addr + 4, 4);
    // File numbers count from 1, which keeps 0 for "none". The range test matters because the
    // bytes lie in script memory and may hold anything. Two variables with the same eight bytes
    // name the same open file.
    if (Magic == FileMagic && Index >= 1 && Index <= E.Files.size()) return &E.Files[Index - 1];
    if (!Make) return nullptr;
    // The new entry goes at the end, so its number equals the new size: the third file gets 3 and
    // is found at Files[2]. The number is then written back into the variable for later calls to
    // find.
    E.Files.emplace_back();
    Magic = FileMagic;
    Index = static_cast<uint32_t>(E.Files.size());
    std::memcpy(R.Addr, &Magic, 4);
    std::memcpy(R.Addr + 4, &Index, 4);
    return &E.Files.back();
}

// Must be called straight after the failed system call, before another call can overwrite errno.
int32_t ErrnoCode() { return IOCODEFROMERRNO(errno); }

// The message base object of the session, when it has the real one.
TMsgBase* MSGS() { return SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr; }

// What a built-in procedure works on: the engine, the procedure's id, its
// arguments and its result, and the session's terminal and caller (each
// may be absent).
struct TKplCall {
    TInterpEngine& E;
    uint16_t Id;
    // Each argument has a Value for reading and a Ref for writing back to the script's variable.
    // The accessors below do not check the index, so the caller must supply as many arguments as
    // the entry reads.
    std::vector<TKplArg>& A;
    TKplValue& R;
    TBBSIO* Io;
    TBBSUser* User;

    const std::string& S(std::size_t i) const { return A[i].Value.Str; }
    double N(std::size_t i) const { return A[i].Value.Num; }
    // Saturates huge values and NaN through ToInt64, so an entry can clamp, mask or compare the
    // result afterwards.
    int64_t I(std::size_t i) const { return ToInt64(A[i].Value.Num); }
    bool O(std::size_t i) const { return A[i].Value.Bool; }
    // Cuts the result to 255 characters, the longest text a string with a one-byte length can
    // hold.
    void Str(const std::string& V) { R.Str = V.substr(0, 255); }
    void Num(double V) { R.Num = V; }
    void Bool(bool V) { R.Bool = V; }
    // Gives a string of exactly one character even for '\0', which is not the same as an empty
    // string.
    void Chr(char C) { R.Str = std::string(1, C); }
    // Returns a number through an argument the script passed by reference.
    void RefNum(std::size_t i, double V) { E.WRITENUM(A[i].Ref, V); }
    // Variable k of the predefined group G.
    VARDATAREC* Group(uint8_t G, std::size_t k) {
        // A start of 0 means the script does not have that group. Otherwise variable k sits k
        // places after the start: with a start of 40, variable 3 is Vars[43]. The bounds test
        // turns a group that is cut short into null.
        const std::size_t At = std::size_t(E.GroupStart[G]) + k;
        return E.GroupStart[G] != 0 && At < E.Vars.size() ? E.Vars[At].get() : nullptr;
    }
    void SetVar(uint8_t G, std::size_t k, const TKplValue& V) {
        // The reference covers the variable's whole data. A missing variable is skipped without a
        // word, which lets the base and group entries set their fields one after another with no
        // checks.
        if (VARDATAREC* X = Group(G, k)) E.ASSIGNVALUE({X, X->Data, X->Type, X->ElemSize, nullptr}, V);
    }
    static TKplValue VS(const std::string& V) {
        TKplValue X;
        X.Type = vtString;
        X.Str = V;
        return X;
    }
    static TKplValue VN(double V) {
        TKplValue X;
        X.Type = vtLong;
        X.Num = V;
        return X;
    }
};

using TKplRun = void (*)(TKplCall&);

// One built-in procedure: the ids it answers to and what it does.
struct TKplBuiltin {
    // Ids that share most of their steps share one function, which tells them apart by Call.Id.
    std::vector<uint16_t> Ids;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; all they
    // need must come through TKplCall.
    TKplRun Run;
};

// Terminal, screen and session.
const TKplBuiltin TerminalScreenAndSessionBuiltins[] = {
    {{0}, [](TKplCall& Call) {
        // Without a terminal this does nothing, as do the other entries that test Io, so a script
        // can run with no session behind it.
        if (Call.Io) Call.Io->OUTFULL(Call.S(0));
    }},
    {{1}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->OUTFULLLN(Call.S(0));
    }},
    {{2}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSICLEAR();
    }},
    {{3}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSICLREOL();
    }},
    {{4}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSIGOTOXY(uint16_t(Call.N(0)), uint16_t(Call.N(1)));
    }},
    {{5}, [](TKplCall& Call) {
        Call.Num(CONSOLE ? uint8_t(CONSOLE->CursorX) : 0);
    }},
    {{6}, [](TKplCall& Call) {
        Call.Num(CONSOLE ? uint8_t(CONSOLE->CursorY) : 0);
    }},
    {{7}, [](TKplCall& Call) {
        // With no terminal the key is '\0' and the call returns at once instead of waiting.
        Call.Chr(Call.Io ? char(Call.Io->GETKEY()) : '\0');
    }},
    {{8}, [](TKplCall& Call) {
        // Flushed before the wait, since text still in the buffer would otherwise not reach the
        // user until the pause was over.
        if (Call.Io) Call.Io->BUFFLUSH();
        // Only the low 16 bits count, so the longest wait is 65535 ms and a request for 70000
        // waits 4464.
        WAITMS(static_cast<uint16_t>(Call.I(0) & 0xFFFF));
    }},
    {{18}, [](TKplCall& Call) {
        Call.Bool(KEYBOARD ? KEYBOARD->KEYPRESSED() : false);
        // Scripts often poll this in a loop; flushing here gets their output to the screen while
        // they wait for a key.
        if (Call.Io) Call.Io->BUFFLUSH();
    }},
    {{83}, [](TKplCall& Call) {
        Call.Num(Call.E.Params.empty() ? 0 : STRWORDCOUNT(Call.E.Params, ' '));
    }},
    {{84}, [](TKplCall& Call) {
        // Word 0 is the script's own path, as with Pascal's ParamStr, and the parameters count
        // from 1. With the parameters "a b", 2 gives "b" and 3 gives an empty string.
        int64_t W = Call.I(0);
        if (W == 0) Call.Str(Call.E.ScriptPath);
        else Call.Str(W <= STRWORDCOUNT(Call.E.Params, ' ') ? STRWORDGET(int(W), Call.E.Params, ' ') : "");
    }},
    {{85}, [](TKplCall& Call) {
        Call.Num(CONSOLE ? CONSOLE->TextAttr : 7);
    }},
    {{86}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSICOLOR(uint8_t(Call.N(0)));
    }},
    {{110}, [](TKplCall& Call) {
        Call.Num(1);
    }},
    {{500}, [](TKplCall& Call) {
        Call.Str(Call.Io ? Call.Io->GETINPUT(uint8_t(Call.N(0)), uint8_t(Call.N(1)), uint8_t(Call.N(2)), Call.S(3)) : "");
        if (Call.Io) Call.Io->PausePtr = 1;
    }},
    {{502}, [](TKplCall& Call) {
        Call.Chr(Call.Io ? char(Call.Io->ONEKEY(STRUPPER(Call.S(0)), Call.O(1))) : '\0');
    }},
    {{504}, [](TKplCall& Call) {
        // Ids 504 and 505 differ only in the default handed to GETYN, which is also the answer
        // when there is no terminal.
        Call.Bool(Call.Io ? Call.Io->GETYN(Call.S(0), true) : true);
    }},
    {{505}, [](TKplCall& Call) {
        Call.Bool(Call.Io ? Call.Io->GETYN(Call.S(0), false) : false);
    }},
    {{506}, [](TKplCall& Call) {
        if (Call.Io) {
            Call.Io->OUTFILE(Call.S(0), true, 0, false, false, true);
            // NoFile is read after OUTFILE has run, so the result tells the script whether there
            // was a file to show.
            Call.Bool(Call.Io->NoFile == 0);
        }
    }},
    {{508}, [](TKplCall& Call) {
        // A result of 2 from the menu command has to reach whoever started the script: MenuOutcome
        // carries it out, and ExitFlag is raised along with it. Any other result lets the script
        // go on.
        if (SESSION && SESSION->Menu && SESSION->Menu->EXECUTECOMMAND(Call.S(0), Call.S(1)) == 2) {
            Call.E.MenuOutcome = 1;
            Call.E.ExitFlag = 1;
        }
        if (Call.Io) Call.Io->PausePtr = 1;
    }},
    {{509}, [](TKplCall& Call) {
        if (Call.Io) {
            // Replaces whatever was still waiting in the buffer. The position counts from 1, and
            // an empty text switches stuffing off so that nothing is read from an empty buffer.
            Call.Io->KeyStuffBuf = Call.S(0);
            Call.Io->KeyStuffPos = 1;
            Call.Io->KeyStuffed = Call.S(0).empty() ? 0 : 1;
        }
    }},
    {{512}, [](TKplCall& Call) {
        if (SESSION) SESSION->SETTIMELEFT(int16_t(Call.N(0)));
    }},
    {{513}, [](TKplCall&) {
        if (SESSION) SESSION->CLOSESESSION(0);
    }},
    {{515}, [](TKplCall& Call) {
        Call.Str(SESSION ? SESSION->GETPROMPT(uint16_t(Call.I(0) & 0xFFFF)) : "");
    }},
    {{517}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->PURGEINPUTBUFFER();
    }},
    {{520}, [](TKplCall& Call) {
        if (SESSION) SESSION->LOG(1, Call.S(0));
    }},
    {{521}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSIMOVEX(uint16_t(Call.N(0)));
    }},
    {{522}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->ANSIMOVEY(uint16_t(Call.N(0)));
    }},
    {{523}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->OUTPIPE(Call.S(0));
    }},
    {{524}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->OUTPIPELN(Call.S(0));
    }},
    {{525}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->OUTRAW(Call.S(0));
    }},
    {{526}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->OUTRAWLN(Call.S(0));
    }},
    {{527}, [](TKplCall& Call) {
        // The expanded code is taken from LastMCI after PARSEMCI accepts it. A lone character 255
        // there counts as no value, and the script then gets an empty string.
        if (Call.Io && Call.Io->PARSEMCI(false, Call.S(0)) && Call.Io->LastMCI != std::string(1, char(255)))
            Call.Str(Call.Io->LastMCI);
        else Call.Str("");
    }},
    {{528}, [](TKplCall& Call) {
        Call.Num(SESSION ? SESSION->TIMELEFT() : 0);
    }},
    {{529}, [](TKplCall& Call) {
        int64_t K = Call.I(0);
        // There are slots 0 to 9. For another number the three result variables keep what they
        // held, so a script should set them beforehand if it cannot be sure of the slot.
        if (Call.Io && K >= 0 && K < 10) {
            Call.RefNum(1, Call.Io->ScreenInfo[K].X);
            Call.RefNum(2, Call.Io->ScreenInfo[K].Y);
            Call.RefNum(3, Call.Io->ScreenInfo[K].A);
        }
    }},
    {{530}, [](TKplCall& Call) {
        int64_t K = Call.I(0);
        // Changes the prompt only in this session's table in memory; nothing is written to a file
        // here.
        if (SESSION && K >= 0 && K < PromptCount) SESSION->Prompts[K] = Call.S(1);
    }},
    {{531}, [](TKplCall& Call) {
        // Without a terminal the answer is 'Y', so a listing that asks whether to go on runs to
        // its end.
        Call.Chr(Call.Io ? Call.Io->MOREPROMPT() : 'Y');
    }},
    {{532}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->PAUSESCREEN();
    }},
    {{533}, [](TKplCall& Call) {
        int64_t K = Call.I(0);
        // Slot 20 is included, which makes 21 slots; other numbers are ignored.
        if (Call.Io && K >= 0 && K <= 20) Call.Io->PromptInfo[K] = Call.S(1);
    }},
    {{534}, [](TKplCall& Call) {
        if (Call.Io) Call.Io->BUFFLUSH();
    }},
    {{535}, [](TKplCall& Call) {
        Call.Str(Call.Io ? Call.Io->STRMCI(Call.S(0)) : Call.S(0));
    }},
    {{536, 537}, [](TKplCall& Call) {
        // Scripts count columns and rows from 1, while the buffer counts from 0 with the row
        // first: column 80 of row 25 is Buffer[24][79]. Outside the 80 by 25 screen, or with no
        // console, both ids give 0. Id 536 returns the character and 537 its colour attribute.
        int64_t X = Call.I(0), Y = Call.I(1);
        uint8_t V = 0;
        if (CONSOLE && X >= 1 && X <= 80 && Y >= 1 && Y <= 25) {
            const TScreenCell& C = CONSOLE->Buffer[Y - 1][X - 1];
            V = Call.Id == 536 ? C.Ch : C.Attr;
        }
        if (Call.Id == 536) Call.Chr(char(V));
        else Call.Num(V);
    }},
    {{542}, [](TKplCall& Call) {
        WRITEXY(uint16_t(Call.N(0)), uint16_t(Call.N(1)), uint16_t(Call.N(2)), Call.S(3));
    }},
    {{543}, [](TKplCall& Call) {
        WRITEXYPIPE(uint16_t(Call.N(0)), uint16_t(Call.N(1)), uint16_t(Call.N(2)), int16_t(Call.N(3)), Call.S(4));
    }},
    {{547}, [](TKplCall& Call) {
        Call.Chr(Call.Io ? char(Call.Io->ONEKEYRANGE(STRUPPER(Call.S(0)), int32_t(Call.N(1)), int32_t(Call.N(2)))) : '\0');
    }},
};

// Strings, numbers and bits.
const TKplBuiltin StringsNumbersAndBitsBuiltins[] = {
    {{9}, [](TKplCall& Call) {
        int64_t Max = Call.I(0);
        // Gives 0 to Max - 1, so 6 yields 0 to 5. A limit of 0 or less answers 0 directly, because
        // the range would otherwise end before it starts.
        Call.Num(Max <= 0 ? 0 : double(RANDOMRANGE(0, Max - 1)));
    }},
    {{10}, [](TKplCall& Call) {
        Call.Chr(char(uint8_t(Call.N(0))));
    }},
    {{11}, [](TKplCall& Call) {
        // The cast to an unsigned byte keeps characters above 127 positive: byte 0xE9 gives 233,
        // not -23.
        Call.Num(Call.S(0).empty() ? 0 : uint8_t(Call.S(0)[0]));
    }},
    {{12}, [](TKplCall& Call) {
        Call.Str(Copy(Call.S(0), Call.I(1), Call.I(2)));
    }},
    {{13}, [](TKplCall& Call) {
        // This edits the script's own variable, so the text is read through the reference and
        // written back, rather than returned as a result.
        std::string T = Call.E.READSTR(Call.A[0].Ref);
        int64_t P = Call.I(1), C = Call.I(2);
        // A position outside the text or a count below 1 leaves the text alone, and a count past
        // the end removes the rest. Deleting 3 characters from position 2 of "HELLO" leaves "HO".
        if (P >= 1 && P <= int64_t(T.size()) && C > 0) T.erase(std::size_t(P - 1), std::size_t(C));
        Call.E.WRITESTR(Call.A[0].Ref, T);
    }},
    {{14}, [](TKplCall& Call) {
        std::string T = Call.E.READSTR(Call.A[1].Ref);
        // The position may be one past the last character, which appends. Putting "X" at position
        // 99 of "AB" clamps to 3 and gives "ABX".
        int64_t P = std::clamp<int64_t>(Call.I(2), 1, int64_t(T.size()) + 1);
        T.insert(std::size_t(P - 1), Call.S(0));
        Call.E.WRITESTR(Call.A[1].Ref, T);
    }},
    {{15}, [](TKplCall& Call) {
        Call.Num(double(Call.S(0).size()));
    }},
    {{16}, [](TKplCall& Call) {
        // Testing the low bit also works for negative numbers, where a remainder of 1 would not:
        // -3 % 2 is -1 in C++.
        Call.Bool((Call.I(0) & 1) != 0);
    }},
    {{17}, [](TKplCall& Call) {
        // The text sought comes first and the text searched second. Positions count from 1 and 0
        // means not found: "lo" in "hello" gives 4. An empty text is treated as not found,
        // although find would report it at the start.
        auto P = Call.S(0).empty() ? std::string::npos : Call.S(1).find(Call.S(0));
        Call.Num(P == std::string::npos ? 0 : double(P + 1));
    }},
    {{19}, [](TKplCall& Call) {
        Call.Str(STRPADR(Call.S(0), int(Call.N(1)), FirstChar(Call.S(2))));
    }},
    {{20}, [](TKplCall& Call) {
        Call.Str(STRPADL(Call.S(0), int(Call.N(1)), FirstChar(Call.S(2))));
    }},
    {{21}, [](TKplCall& Call) {
        Call.Str(STRPADC(Call.S(0), int(Call.N(1)), FirstChar(Call.S(2)), true));
    }},
    {{22}, [](TKplCall& Call) {
        Call.Str(STRUPPER(Call.S(0)));
    }},
    {{23}, [](TKplCall& Call) {
        Call.Str(STRLOWER(Call.S(0)));
    }},
    {{24}, [](TKplCall& Call) {
        Call.Str(STRREP(FirstChar(Call.S(0)), int(Call.N(1))));
    }},
    {{25}, [](TKplCall& Call) {
        Call.Str(STRCOMMA(Call.I(0)));
    }},
    {{26}, [](TKplCall& Call) {
        Call.Str(STRI2S(Call.I(0)));
    }},
    {{27}, [](TKplCall& Call) {
        Call.Num(double(int32_t(STRS2I(Call.S(0)))));
    }},
    {{28}, [](TKplCall& Call) {
        Call.Str(STRI2H(int32_t(Call.I(0)), 8));
    }},
    {{29}, [](TKplCall& Call) {
        Call.Str(STRWORDGET(int(Call.N(0)), Call.S(1), FirstChar(Call.S(2))));
    }},
    {{30}, [](TKplCall& Call) {
        Call.Num(STRWORDPOS(int(Call.N(0)), Call.S(1), FirstChar(Call.S(2))));
    }},
    {{31}, [](TKplCall& Call) {
        Call.Num(STRWORDCOUNT(Call.S(0), FirstChar(Call.S(1))));
    }},
    {{32}, [](TKplCall& Call) {
        Call.Str(STRSTRIPL(Call.S(0), FirstChar(Call.S(1))));
    }},
    {{33}, [](TKplCall& Call) {
        Call.Str(STRSTRIPR(Call.S(0), FirstChar(Call.S(1))));
    }},
    {{34}, [](TKplCall& Call) {
        Call.Str(STRSTRIPB(Call.S(0), FirstChar(Call.S(1))));
    }},
    {{35}, [](TKplCall& Call) {
        Call.Str(STRSTRIPLOW(Call.S(0)));
    }},
    {{36}, [](TKplCall& Call) {
        Call.Str(STRSTRIPMCI(Call.S(0)));
    }},
    {{37}, [](TKplCall& Call) {
        Call.Num(STRMCILEN(Call.S(0)));
    }},
    {{38}, [](TKplCall& Call) {
        Call.Str(STRINITIALS(Call.S(0)));
    }},
    {{39}, [](TKplCall& Call) {
        // STRWRAP works on C++ strings, not on script memory, so both variables are copied out,
        // handed over and written back. Both are written even when the text needed no wrapping.
        std::string First = Call.E.READSTR(Call.A[0].Ref), Second = Call.E.READSTR(Call.A[1].Ref);
        int P = STRWRAP(First, Second, int(Call.N(2)));
        Call.E.WRITESTR(Call.A[0].Ref, First);
        Call.E.WRITESTR(Call.A[1].Ref, Second);
        Call.Num(uint8_t(P));
    }},
    {{40}, [](TKplCall& Call) {
        Call.Str(STRREPLACE(Call.S(0), Call.S(1), Call.S(2)));
    }},
    {{75, 76, 77}, [](TKplCall& Call) {
        const TKplRef& V = Call.A[1].Ref;
        // The bit routines take the size as one byte, so a larger variable counts as 255 bytes.
        uint8_t Size = uint8_t(std::min<uint32_t>(V.Size, 255));
        uint8_t Bit = uint8_t(Call.N(0));
        // Bits are numbered from 1, so a 2-byte variable has bits 1 to 16. Bit 17 reads as false,
        // and flipping or setting it changes nothing, which keeps the routines inside the
        // variable.
        if (!V.Addr || Bit < 1 || uint32_t(Bit) > uint32_t(Size) * 8) {
            if (Call.Id == 75) Call.Bool(false);
            return;
        }
        // Id 75 tests the bit, 76 flips it, and 77 sets it to the third argument.
        if (Call.Id == 75) Call.Bool(BITCHECK(Bit, Size, V.Addr));
        else if (Call.Id == 76) BITTOGGLE(Bit, Size, V.Addr);
        else BITSET(Bit, Size, V.Addr, Call.O(2));
    }},
    {{82}, [](TKplCall&) {
        RANDOMGENERATOR().seed(static_cast<uint32_t>(TIMERMS()));
    }},
    {{88}, [](TKplCall& Call) {
        Call.Str(STRSTRIPPIPE(Call.S(0)));
    }},
    {{89}, [](TKplCall& Call) {
        Call.Num(Call.A[0].Ref.Var && Call.A[0].Ref.Var->Bound ? Call.A[0].Ref.Size : Call.A[0].Ref.Size);
    }},
    {{90}, [](TKplCall& Call) {
        const TKplRef& V = Call.A[0].Ref;
        if (V.Addr) {
            // The count is held to the variable's own size, so filling 100 bytes of a 10-byte
            // variable writes 10 and leaves its neighbours alone.
            int64_t C = std::clamp<int64_t>(Call.I(1), 0, V.Size);
            std::memset(V.Addr, uint8_t(FirstChar(Call.S(2))), std::size_t(C));
        }
    }},
    {{93}, [](TKplCall& Call) {
        Call.Str(STRR2S(Call.N(0), int(Call.N(1))));
    }},
    {{94}, [](TKplCall& Call) {
        int32_t V = int32_t(Call.I(0));
        // The lowest 32-bit number has no positive counterpart and std::abs on it is undefined, so
        // it is returned unchanged and stays negative.
        Call.Num(V == INT32_MIN ? V : std::abs(V));
    }},
};

// Dates and times.
const TKplBuiltin DatesAndTimesBuiltins[] = {
    {{45}, [](TKplCall& Call) {
        Call.Num(TIMERMINUTES());
    }},
    {{46}, [](TKplCall& Call) {
        Call.Num(TIMERSECONDS());
    }},
    {{47}, [](TKplCall& Call) {
        // A packed DOS date keeps the year since 1980 in its top seven bits, so from 2044 on the
        // value is negative as a signed number. The entries that take such a date cast it back to
        // uint32_t, which restores the same bits.
        Call.Num(int32_t(CURDATEDOS()));
    }},
    {{48}, [](TKplCall& Call) {
        Call.Num(CURDATEJULIAN());
    }},
    {{49}, [](TKplCall& Call) {
        Call.Str(DATEDOS2STR(uint32_t(Call.I(0)), uint8_t(Call.N(1))));
    }},
    {{50}, [](TKplCall& Call) {
        Call.Str(DATEJULIAN2STR(int32_t(Call.I(0)), uint8_t(Call.N(1))));
    }},
    {{51}, [](TKplCall& Call) {
        Call.Num(int32_t(DATESTR2DOS(Call.S(0))));
    }},
    {{52}, [](TKplCall& Call) {
        Call.Num(DATESTR2JULIAN(Call.S(0)));
    }},
    {{53}, [](TKplCall& Call) {
        int32_t J = 0;
        DATEG2J(int32_t(Call.I(0)), int32_t(Call.I(1)), int32_t(Call.I(2)), J);
        Call.RefNum(3, J);
    }},
    {{54}, [](TKplCall& Call) {
        // DATEJ2G needs 16-bit variables to write to. RefNum then stores each part in whatever
        // number type the script's variable has.
        uint16_t Y = 0, M = 0, D = 0;
        DATEJ2G(int32_t(Call.I(0)), Y, M, D);
        Call.RefNum(1, Y);
        Call.RefNum(2, M);
        Call.RefNum(3, D);
    }},
    {{55}, [](TKplCall& Call) {
        Call.Bool(DATEVALID(Call.S(0)));
    }},
    {{56}, [](TKplCall& Call) {
        Call.Str(TIMEDOS2STR(uint32_t(Call.I(0)), Call.O(1) ? 1 : 0));
    }},
    {{57}, [](TKplCall& Call) {
        Call.Num(DAYOFWEEK(uint32_t(Call.I(0))));
    }},
    {{58}, [](TKplCall& Call) {
        Call.Num(DAYSAGO(uint32_t(Call.I(0)), 1));
    }},
    {{98}, [](TKplCall& Call) {
        // Keeps the low 32 bits of the millisecond timer, a span of about 49.7 days. A script that
        // measures across a wrap sees the later reading as the smaller one.
        Call.Num(uint32_t(TIMERMS()));
    }},
    {{99}, [](TKplCall& Call) {
        Call.Str(FORMATDATE(DATEDOS2DT(uint32_t(Call.I(0))), Call.S(1)));
    }},
    {{563}, [](TKplCall& Call) {
        Call.Num(int32_t(CURDATEUNIX()));
    }},
    {{564}, [](TKplCall& Call) {
        Call.Num(int32_t(DATEUNIX2DOS(uint32_t(Call.I(0)))));
    }},
    {{565}, [](TKplCall& Call) {
        Call.Num(int32_t(DATEDOS2UNIX(uint32_t(Call.I(0)))));
    }},
};

// Files and folders.
const TKplBuiltin FilesAndFoldersBuiltins[] = {
    {{41}, [](TKplCall& Call) {
        // getenv returns null for a name that is not set, and a std::string cannot be built from
        // null. The script cannot tell an unset name from an empty one.
        const char* V = std::getenv(Call.S(0).c_str());
        Call.Str(V ? V : "");
    }},
    {{42}, [](TKplCall& Call) {
        Call.Bool(FILEEXIST(Call.S(0)));
    }},
    {{43}, [](TKplCall& Call) {
        FILEERASE(Call.S(0));
    }},
    {{44}, [](TKplCall& Call) {
        Call.Bool(DIREXISTS(Call.S(0)));
    }},
    {{59}, [](TKplCall& Call) {
        Call.Str(JUSTFILE(Call.S(0)));
    }},
    {{60}, [](TKplCall& Call) {
        Call.Str(JUSTFILENAME(Call.S(0)));
    }},
    {{61}, [](TKplCall& Call) {
        Call.Str(JUSTFILEEXT(Call.S(0)));
    }},
    {{62}, [](TKplCall& Call) {
        // This is the one entry that lets FileOf create an open-file record, so a script must call
        // it before any other file entry. Nothing is opened yet; the name and mode wait for id 63
        // or 64.
        if (TInterpEngine::TOpenFile* F = FileOf(Call.E, Call.A[0].Ref, true)) {
            // A variable that gets a new name may still have its old file open. Closing it here
            // keeps the descriptor from being lost.
            if (F->Fd >= 0) ::close(F->Fd);
            F->Fd = -1;
            F->Name = Call.S(1);
            F->Mode = uint8_t(Call.I(2));
        }
    }},
    {{63, 64}, [](TKplCall& Call) {
        TInterpEngine::TOpenFile* F = FileOf(Call.E, Call.A[0].Ref, false);
        if (!F) {
            Call.E.FileResult = 102;  // not assigned
            return;
        }
        // Opening again without a close is allowed: the old descriptor is dropped and the file
        // starts over from its beginning.
        if (F->Fd >= 0) ::close(F->Fd);
        // Only the two lowest bits of the mode choose the access: 0 reads, 1 writes, anything else
        // does both. Mode 66, for example, has 2 in those bits and opens for reading and writing.
        int Access = (F->Mode & 3) == 0 ? O_RDONLY : (F->Mode & 3) == 1 ? O_WRONLY : O_RDWR;
        // Id 64 disregards the mode and creates the file, or empties an existing one. O_CLOEXEC on
        // the open below keeps the descriptor from passing to programs the process starts.
        int Flags = Call.Id == 63 ? Access : (O_RDWR | O_CREAT | O_TRUNC);
        F->Fd = ::open(F->Name.c_str(), Flags | O_CLOEXEC, FilePermShared);
        Call.E.FileResult = F->Fd >= 0 ? 0 : ErrnoCode();
    }},
    {{65, 66, 67, 68, 69, 70, 71, 72, 73, 111, 91, 92}, [](TKplCall& Call) {
        TInterpEngine::TOpenFile* F = FileOf(Call.E, Call.A[0].Ref, false);
        // The text-line ids never touch FileResult, so a code left by an earlier call is still
        // there for the script to read.
        const bool Quiet = Call.Id == 72 || Call.Id == 73 || Call.Id == 111;
        if (!F || F->Fd < 0) {
            if (!Quiet) Call.E.FileResult = 103;  // not open
            // A file that is not open counts as being at its end, which stops a script's "while
            // not end of file" loop.
            if (Call.Id == 67) Call.Bool(true);
            return;
        }
        int32_t Code_ = 0;
        switch (Call.Id) {
        // The descriptor is forgotten even if close reports an error, because closing the same
        // number twice could hit a file opened since.
        case 65: Code_ = ::close(F->Fd) == 0 ? 0 : ErrnoCode(); F->Fd = -1; break;
        case 66: Code_ = ::lseek(F->Fd, off_t(std::max<int64_t>(0, Call.I(1))), SEEK_SET) < 0 ? ErrnoCode() : 0; break;
        case 67: {
            struct stat St {};
            // A seek of 0 from the current place moves nothing and only reports the position. The
            // end is reached when that position is at or past the size, or when the size cannot be
            // read.
            off_t Pos = ::lseek(F->Fd, 0, SEEK_CUR);
            Call.Bool(::fstat(F->Fd, &St) != 0 || Pos >= St.st_size);
            break;
        }
        case 68: {
            struct stat St {};
            Code_ = ::fstat(F->Fd, &St) == 0 ? 0 : ErrnoCode();
            // St starts zeroed, so when fstat fails the size is 0 and the code tells the script
            // why. Sizes above INT32_MAX are reported as INT32_MAX.
            Call.Num(double(std::min<off_t>(St.st_size, INT32_MAX)));
            break;
        }
        case 69: Call.Num(double(std::min<off_t>(::lseek(F->Fd, 0, SEEK_CUR), INT32_MAX))); break;
        case 70: case 71: case 91: case 92: {
            // Ids 70 and 71 read and write a given number of bytes, while 92 and 91 read and write
            // the whole variable, whatever its size.
            const TKplRef& V = Call.A[1].Ref;
            // A count never reaches past the variable named.
            int64_t Count = Call.Id >= 91 ? V.Size : std::clamp<int64_t>(Call.I(2), 0, V.Size);
            if (!V.Addr) break;
            int Err = 0;
            int64_t Done = (Call.Id == 70 || Call.Id == 92)
                               ? ReadFully(F->Fd, reinterpret_cast<char*>(V.Addr), Count, Err)
                               : WriteFully(F->Fd, reinterpret_cast<const char*>(V.Addr), Count, Err);
            // A system error wins over a short transfer. With 60 bytes left, a 128-byte read ends
            // without an error but short, and gives 100, Pascal's disk read error.
            Code_ = Err ? IOCODEFROMERRNO(Err) : (Done < Count ? 100 : 0);
            break;
        }
        case 72: {
            // Reading one byte at a time leaves the file position just after the line feed, where
            // the next read or position query expects it; a larger read would take bytes of the
            // following line. The last line is returned even without a line feed, and at the end
            // of the file the result is empty.
            std::string Line;
            char C;
            while (::read(F->Fd, &C, 1) == 1 && C != '\n') Line += C;
            // Accepts DOS line ends as well: "abc" followed by CR and LF gives "abc".
            if (!Line.empty() && Line.back() == '\r') Line.pop_back();
            Call.E.WRITESTR(Call.A[1].Ref, Line);
            break;
        }
        case 73: case 111: {
            std::string T = Call.S(1) + (Call.Id == 73 ? "\n" : "");
            int Err = 0;
            WriteFully(F->Fd, T.data(), int64_t(T.size()), Err);
            break;
        }
        default: break;
        }
        // Id 69 only reports the position and leaves the last code in place, as the text-line ids
        // do. The others store theirs, with 0 clearing an earlier failure.
        if (!Quiet && Call.Id != 69) Call.E.FileResult = Code_;
    }},
    {{74}, [](TKplCall& Call) {
        Call.Chr('/');
    }},
    {{78}, [](TKplCall& Call) {
        // The engine holds one search at a time. Starting another, for instance in a subfolder,
        // drops the one under way, so a script that walks a tree has to finish a folder before it
        // enters the next.
        Call.E.Dir = std::make_unique<TInterpEngine::TDirSearch>();
        std::string Mask = Call.S(0);
        // DirNext joins Folder and a name with nothing between them, so the path kept here has to
        // end in its slash.
        Call.E.Dir->Folder = JUSTPATH(Mask);
        std::string Pattern = JUSTFILE(Mask);
        Call.E.Dir->Attr = uint16_t(Call.N(1));
        // An empty folder means the current one. If it cannot be opened the list stays empty, and
        // the DirNext call below reports 18.
        if (DIR* D = ::opendir(Call.E.Dir->Folder.empty() ? "." : Call.E.Dir->Folder.c_str())) {
            while (dirent* E = ::readdir(D)) {
                std::string Name = E->d_name;
                if (Name == "." || Name == "..") continue;
                // Names are matched once, here, and the folder is closed again; attributes are
                // looked up later, as DirNext reaches each name. Files created after this point do
                // not show up in the search.
                if (WILDMATCH(Pattern.empty() ? "*" : Pattern, Name, false)) Call.E.Dir->Names.push_back(Name);
            }
            ::closedir(D);
        }
        // readdir promises no order, so sorting makes the results repeatable. The comparison goes
        // by byte value, which puts "B.txt" before "a.txt".
        std::sort(Call.E.Dir->Names.begin(), Call.E.Dir->Names.end());
        // The first match is delivered at once, as Pascal's FindFirst does, so id 79 is needed
        // only from the second entry on.
        DirNext(Call.E);
    }},
    {{79}, [](TKplCall& Call) {
        DirNext(Call.E);
    }},
    {{80}, [](TKplCall& Call) {
        Call.E.Dir.reset();
    }},
    {{81}, [](TKplCall& Call) {
        Call.Str(JUSTPATH(Call.S(0)));
    }},
    {{87}, [](TKplCall& Call) {
        Call.Str(DIRSLASH(Call.S(0)));
    }},
    {{97}, [](TKplCall& Call) {
        APPENDTEXT(Call.S(0), Call.S(1));
    }},
    {{507}, [](TKplCall& Call) {
        Call.Bool(FILECOPY(Call.S(0), Call.S(1), true));
    }},
};

// Script classes.
const TKplBuiltin ScriptClassesBuiltins[] = {
    {{95}, [](TKplCall& Call) {
        int32_t H = Call.E.NEWCLASS(Call.S(1));
        // A handle that is not positive is not passed on, so the script's variable keeps its old
        // value when no object was made.
        if (H > 0) Call.RefNum(0, H);
    }},
    {{96}, [](TKplCall& Call) {
        Call.E.FREECLASS(int32_t(Call.I(0)));
    }},
    {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, [](TKplCall& Call) {
        // CLASSOF gets the handle and the kind expected. dynamic_cast turns a null or an object of
        // another type into null, so the single test below covers both. The other class entries
        // follow the same pattern with kinds 1, 2 and 3.
        auto* Obj = dynamic_cast<TKplFileBuffer*>(Call.E.CLASSOF(int32_t(Call.I(0)), 4));
        if (!Obj) {
            Call.R.Given = false;
            return;
        }
        TFileBuffer& F = Obj->File;
        switch (Call.Id) {
        case 100:
            // The record size is held to 1 to 65535, so a size of 0 becomes 1 and the record
            // buffer used by ids 102 and 106 is never empty.
            Call.Bool(F.OPENSTREAM(Call.S(1), int32_t(std::clamp<int64_t>(Call.I(2), 1, 65535)), uint8_t(Call.N(3)),
                              uint8_t(Call.N(4)), 0));
            break;
        case 101: Call.Bool(F.EOF_()); break;
        case 102: case 106: {
            const TKplRef& V = Call.A[1].Ref;
            if (!F.Opened() || !V.Addr) break;
            // The stream moves whole records, but the variable may be smaller or larger, so a
            // zeroed buffer stands between them. With 128-byte records and a 100-byte variable, a
            // read delivers the first 100 bytes and a write sends those 100 followed by 28 zeros.
            std::vector<uint8_t> Rec(std::size_t(F.RecordSize()), 0);
            std::size_t Part = std::min<std::size_t>(Rec.size(), V.Size);
            if (Call.Id == 102) {
                // Copied only after a successful read, so a failed one leaves the variable as it
                // was.
                if (F.READRECORD(Rec.data())) std::memcpy(V.Addr, Rec.data(), Part);
            } else {
                std::memcpy(Rec.data(), V.Addr, Part);
                F.WRITERECORD(Rec.data());
            }
            break;
        }
        case 103: F.SEEKRECORD(std::max<int64_t>(0, Call.I(1))); break;
        case 104: Call.Num(double(F.FILEPOSRECORD())); break;
        case 105: Call.Num(double(F.FILESIZERECORD())); break;
        case 107: case 108: {
            const TKplRef& V = Call.A[1].Ref;
            // The count is held to the size of the variable, so a block read cannot run over into
            // the variables beside it.
            int32_t Count = int32_t(std::clamp<int64_t>(Call.I(2), 0, V.Size));
            if (!F.Opened() || !V.Addr) break;
            if (Call.Id == 107) Call.Num(F.READBLOCK(V.Addr, Count));
            else F.WRITEBLOCK(V.Addr, Count);
            break;
        }
        case 109: if (F.Opened()) F.CLOSESTREAM(); break;
        default: break;
        }
    }},
    {{550, 551, 552, 553}, [](TKplCall& Call) {
        auto* Obj = dynamic_cast<TKplBox*>(Call.E.CLASSOF(int32_t(Call.I(0)), 1));
        if (!Obj) {
            Call.R.Given = false;
            return;
        }
        TAnsiMenuBox& B = Obj->Box;
        if (Call.Id == 550) B.OPEN(int16_t(Call.N(1)), int16_t(Call.N(2)), int16_t(Call.N(3)), int16_t(Call.N(4)));
        else if (Call.Id == 551) B.CLOSE();
        else if (Call.Id == 552) {
            B.HeaderType = uint8_t(Call.N(1));
            B.HeaderAttr = uint8_t(Call.N(2));
            B.Header = Call.S(3);
        } else {
            // Clamped while still a double, so 300 becomes 8 before it is narrowed to a byte.
            B.Frame = uint8_t(std::clamp<double>(Call.N(1), 1, 8));
            B.Shadow = Call.O(2);
            B.Attr1 = uint8_t(Call.N(3));
            B.Attr2 = uint8_t(Call.N(4));
            B.Attr3 = uint8_t(Call.N(5));
            B.Attr4 = uint8_t(Call.N(6));
            B.ThreeD = Call.O(7);
            B.ShadowAttr = uint8_t(Call.N(8));
        }
    }},
    {{554, 555, 556, 557, 558}, [](TKplCall& Call) {
        auto* Obj = dynamic_cast<TKplInput*>(Call.E.CLASSOF(int32_t(Call.I(0)), 2));
        if (!Obj) {
            Call.R.Given = false;
            return;
        }
        TAnsiMenuInput& In = Obj->Input;
        if (Call.Id == 554)
            Call.Str(In.GETSTR(uint16_t(Call.N(1)), uint16_t(Call.N(2)), uint16_t(Call.N(3)), uint16_t(Call.N(4)),
                          uint16_t(Call.N(5)), Call.S(6)));
        else if (Call.Id == 555) {
            In.Attr = uint8_t(Call.N(1));
            In.PadAttr = uint8_t(Call.N(2));
            In.PadChar = FirstChar(Call.S(3));
            In.ExitKeys = Call.S(4).substr(0, 40);
            In.ExtExitKeys = Call.S(5).substr(0, 40);
            // Sets the exit code that id 556 returns, so a script can give it a known value before
            // it asks for input.
            In.ExitCode = Call.S(6).empty() ? '\0' : Call.S(6)[0];
        } else if (Call.Id == 556) Call.Chr(In.ExitCode);
        else if (Call.Id == 557)
            Call.Num(In.GETNUM(uint16_t(Call.N(1)), uint16_t(Call.N(2)), uint16_t(Call.N(3)), uint16_t(Call.N(4)),
                          int32_t(Call.N(5)), int32_t(Call.N(6)), int32_t(Call.N(7))));
        else Call.Bool(In.GETENTER(uint16_t(Call.N(1)), uint16_t(Call.N(2)), uint16_t(Call.N(3)), Call.S(4)));
    }},
    {{559, 560}, [](TKplCall& Call) {
        auto* Obj = dynamic_cast<TKplImage*>(Call.E.CLASSOF(int32_t(Call.I(0)), 3));
        if (!Obj) {
            Call.R.Given = false;
            return;
        }
        // Saving needs the local console and restoring needs the terminal; without them the call
        // does nothing. The image lives in the script's object, so a script can hold several at
        // once.
        if (Call.Id == 559 && CONSOLE)
            CONSOLE->GETSCREENIMAGE(uint8_t(Call.N(1)), uint8_t(Call.N(2)), uint8_t(Call.N(3)), uint8_t(Call.N(4)), Obj->Image);
        else if (Call.Id == 560 && Call.Io) Call.Io->REMOTERESTORE(Obj->Image);
    }},
};

// Users, passwords and bases.
const TKplBuiltin UsersPasswordsAndBasesBuiltins[] = {
    {{501}, [](TKplCall& Call) {
        RECUSER U{};
        // The group test comes first, so no user record is read when the script has no user
        // variables to fill. U is a local copy, and the user who is logged on stays untouched.
        bool Ok = Call.E.GroupStart[1] != 0 && GETUSERBYREC(int32_t(Call.I(0)), U);
        if (Ok) Call.E.LOADUSERVARS(reinterpret_cast<const uint8_t*>(&U));
        Call.Bool(Ok);
    }},
    {{503}, [](TKplCall& Call) {
        // Fills the script's user variables from the session's user. They are copies: changes to
        // them reach the session's user only through id 538, and a second call to this entry
        // overwrites them.
        if (Call.User && Call.E.GroupStart[1]) Call.E.LOADUSERVARS(reinterpret_cast<const uint8_t*>(&Call.User->ThisUser));
    }},
    {{538}, [](TKplCall& Call) {
        if (Call.User && Call.E.GroupStart[1]) Call.E.STOREUSERVARS(reinterpret_cast<uint8_t*>(&Call.User->ThisUser));
    }},
    {{539}, [](TKplCall& Call) {
        // Record n read, overlaid and written back under one exclusive hold.
        if (Call.E.GroupStart[1] == 0 || Call.I(0) < 1) return;
        TBinFile F;
        F.Name = BBSCFG.DataPath.str() + "users.dat";
        RECUSER U{};
        if (IORESET(F, sizeof(RECUSER), fmRWExclusive)) {
            // Users are numbered from 1 and file records from 0, so user 5 is at record 4.
            if (IOSEEK(F, Call.I(0) - 1) && IOREAD(F, &U)) {
                // The record just read is the base for the overlay, so data that no script
                // variable stands for goes back as it was.
                Call.E.STOREUSERVARS(reinterpret_cast<uint8_t*>(&U));
                // Reading moved the file on to the next record. Without this second seek the
                // changes would land on user n + 1.
                if (IOSEEK(F, Call.I(0) - 1)) IOWRITE(F, &U);
            }
            F.Close();
        }
    }},
    {{540}, [](TKplCall& Call) {
        Call.Bool(Call.User ? Call.User->FINDUSER(Call.S(0), false) : false);
    }},
    {{510}, [](TKplCall& Call) {
        Call.Bool(Call.User ? Call.User->ACCESS(Call.S(0)) : false);
    }},
    {{511}, [](TKplCall& Call) {
        // Acts on the session's user and not on the script's variables, so a script has to load
        // them again with id 503 to see the new level.
        if (Call.User) UPGRADE_USER_LEVEL(true, Call.User->ThisUser, uint8_t(Call.N(0)));
    }},
    {{566, 567}, [](TKplCall& Call) {
        // The 24 is the record's place within the predefined user group and must move with the
        // order in which those variables are declared.
        VARDATAREC* P = Call.Group(1, 24);  // the password record
        // The size is tested because whole records are copied in and out below; a smaller variable
        // would be read and written past its end.
        if (!P || P->DataSize < sizeof(USERPASSWORDRECORD)) {
            if (Call.Id == 566) Call.Bool(false);
            return;
        }
        USERPASSWORDRECORD Rec{};
        std::memcpy(&Rec, P->Data, sizeof Rec);
        if (Call.Id == 566) Call.Bool(CHECKUSERPW(Call.S(0), Rec));
        else {
            // The current record is passed in and the changed one copied back to the script's
            // variable. No user file is written here, so storing it takes a separate call.
            SETUSERPW(BBSCFG.PWStorage, Call.S(0), Rec, BBSCFG.PWIterations);
            std::memcpy(P->Data, &Rec, sizeof Rec);
        }
    }},
    {{568}, [](TKplCall& Call) {
        Call.Num(CHECKPWPOLICY(Call.S(0)));
    }},
    {{569}, [](TKplCall& Call) {
        // Two empty texts would ask for nobody in particular, so the search is skipped. Whatever
        // is not a positive record number reaches the script as 0.
        int32_t R_ = (Call.S(0).empty() && Call.S(1).empty()) ? -1 : USEREXISTS(Call.S(0), Call.S(1));
        Call.Num(R_ > 0 ? R_ : 0);
    }},
    {{514, 562}, [](TKplCall& Call) {
        RECMESSAGEBASE B{};
        // Id 514 finds the base by its number and 562 by its index. The two lookups report
        // differently, one with a bool and the other with a position where a negative value means
        // not found.
        bool Ok = Call.E.GroupStart[3] != 0 &&
                  (Call.Id == 514 ? GETMBASEBYNUM(int32_t(Call.I(0)), B) : GETMBASEBYINDEX(int32_t(Call.I(0)), B) >= 0);
        if (Ok) {
            // The numbers 0 to 8 are places within predefined group 3 and must keep to the order
            // in which its variables are declared; a shift would put the right value into the
            // wrong variable.
            Call.SetVar(3, 0, Call.VN(B.Index));
            Call.SetVar(3, 1, Call.VS(B.Name.str()));
            Call.SetVar(3, 2, Call.VS(B.QwkName.str()));
            Call.SetVar(3, 3, Call.VS(B.FileName.str()));
            Call.SetVar(3, 4, Call.VS(B.Path.str()));
            Call.SetVar(3, 5, Call.VS(B.Origin.str()));
            Call.SetVar(3, 6, Call.VN(B.NetType));
            Call.SetVar(3, 7, Call.VN(B.NetAddr));
            Call.SetVar(3, 8, Call.VN(B.MaxMsgs));
        }
        Call.Bool(Ok);
    }},
    {{516, 519}, [](TKplCall& Call) {
        RECGROUP G{};
        // Both ids fill the same five fields in the same order: 516 puts them into group 4 and 519
        // into group 6. The same comparison tells GETGROUPBYNUM which kind to look for.
        const uint8_t Grp = Call.Id == 516 ? 4 : 6;
        bool Ok = Call.E.GroupStart[Grp] != 0 && GETGROUPBYNUM(int32_t(Call.I(0)), Call.Id == 516, G);
        if (Ok) {
            Call.SetVar(Grp, 0, Call.VS(G.Name.str()));
            Call.SetVar(Grp, 1, Call.VS(G.ShortName.str()));
            Call.SetVar(Grp, 2, Call.VS(G.InfoFile.str()));
            Call.SetVar(Grp, 3, Call.VS(G.ACS.str()));
            Call.SetVar(Grp, 4, Call.VN(G.Index));
        }
        Call.Bool(Ok);
    }},
    {{518, 561}, [](TKplCall& Call) {
        RECFILEBASE B{};
        bool Ok = Call.E.GroupStart[5] != 0 &&
                  (Call.Id == 518 ? GETFBASEBYNUM(int32_t(Call.I(0)), B) : GETFBASEBYINDEX(int32_t(Call.I(0)), B) >= 0);
        if (Ok) {
            // Here the index comes last, at place 3, while the message base variables above have
            // it first.
            Call.SetVar(5, 0, Call.VS(B.Name.str()));
            Call.SetVar(5, 1, Call.VS(B.ListACS.str()));
            Call.SetVar(5, 2, Call.VS(B.FileName.str()));
            Call.SetVar(5, 3, Call.VN(B.Index));
        }
        Call.Bool(Ok);
    }},
    {{541}, [](TKplCall& Call) {
        RECMESSAGEBASE B{};
        TMsgBase* M = MSGS();
        bool Ok = M && GETMBASEBYNUM(int32_t(Call.I(0)), B);
        if (Ok) {
            // GETMESSAGESTATS fills five counters, but the script is given only three; Listed and
            // Newest are there to complete the call. If the base is not found, the script's
            // variables keep their values.
            int32_t Listed = 0, Total = 0, New = 0, ToMe = 0, Newest = 0;
            M->GETMESSAGESTATS(false, false, false, Listed, B, Call.O(1), Call.O(2), Total, New, ToMe, Newest);
            Call.RefNum(3, Total);
            Call.RefNum(4, New);
            Call.RefNum(5, ToMe);
        }
        Call.Bool(Ok);
    }},
    {{548}, [](TKplCall& Call) {
        Call.Num(MSGS() ? MSGS()->GETTOTALBASES(Call.O(0)) : 0);
    }},
    {{549}, [](TKplCall& Call) {
        // Both counts start at 0 and are written in either case, so the script gets zeros when
        // there is no message base.
        int32_t Total = 0, New = 0;
        if (MSGS()) MSGS()->GETMAILSTATS(Total, New);
        Call.RefNum(0, Total);
        Call.RefNum(1, New);
    }},
    {{544}, [](TKplCall& Call) {
        // The editor on the message text buffer: width, the line count
        // variable, the most lines, a spare number, forced, the template
        // and the subject variable.
        TMsgBase* M = MSGS();
        if (!M || !SESSION) {
            Call.Bool(false);
            return;
        }
        const int32_t Max = int32_t(std::clamp<int64_t>(Call.I(2), 1, 1000));
        const int32_t Count = int32_t(std::clamp<int64_t>(int64_t(Call.E.READNUM(Call.A[1].Ref)), 0, Max));
        TAnsiBuffer Text(SESSION, 80, Max);
        for (int32_t i = 1; i <= Count; ++i) Text.SETLINETEXT(i, M->MsgText[i]);
        // The editor gets at least one line, even for a new message with no text.
        Text.LastLine = uint16_t(std::max(Count, 1));
        std::string Title = Call.E.READSTR(Call.A[6].Ref);
        // Editing happens on copies of the text and the subject, so leaving without saving changes
        // neither the message nor the script's variables.
        bool Saved = EDITOR(Text, uint8_t(std::clamp<int64_t>(Call.I(0), 1, 160)), int16_t(Max), Call.O(4),
                            Call.S(5), Title);
        if (Saved) {
            const int32_t Lines = std::min<int32_t>(Text.LastLine, Max);
            for (int32_t i = 1; i <= 1000; ++i)
                M->MsgText[i] = i <= Lines ? Text.GETLINETEXT(i).substr(0, 132) : "";
            Call.RefNum(1, Lines);
            Call.E.WRITESTR(Call.A[6].Ref, Title);
        }
        Call.Bool(Saved);
    }},
    {{545}, [](TKplCall& Call) {
        int64_t K = Call.I(0);
        Call.Str(MSGS() && K >= 1 && K <= 1000 ? MSGS()->MsgText[K] : "");
    }},
    {{546}, [](TKplCall& Call) {
        int64_t K = Call.I(0);
        if (MSGS() && K >= 1 && K <= 1000) MSGS()->MsgText[K] = Call.S(1).substr(0, 132);
    }},
};

// Every built-in procedure by its id; an id without one does nothing.
const std::unordered_map<uint16_t, TKplRun>& BuiltinsById() {
    // Built once, on the first call, and only read from then on.
    static const std::unordered_map<uint16_t, TKplRun> table = [] {
        std::unordered_map<uint16_t, TKplRun> t;
        // A new table of entries has to be listed here too, or its ids are never found.
        const std::pair<const TKplBuiltin*, std::size_t> topics[] = {
            {TerminalScreenAndSessionBuiltins, std::size(TerminalScreenAndSessionBuiltins)},
            {StringsNumbersAndBitsBuiltins, std::size(StringsNumbersAndBitsBuiltins)},
            {DatesAndTimesBuiltins, std::size(DatesAndTimesBuiltins)},
            {FilesAndFoldersBuiltins, std::size(FilesAndFoldersBuiltins)},
            {ScriptClassesBuiltins, std::size(ScriptClassesBuiltins)},
            {UsersPasswordsAndBasesBuiltins, std::size(UsersPasswordsAndBasesBuiltins)},
        };
        // emplace keeps the entry already present, so if an id is listed twice the earlier one
        // wins, in the order of the tables above.
        for (const auto& [first, count] : topics)
            for (std::size_t i = 0; i < count; ++i)
                for (const uint16_t id : first[i].Ids) t.emplace(id, first[i].Run);
        return t;
    }();
    return table;
}

}  // namespace

// Finds the id in the table and runs its function on the arguments and result given. The session's
// terminal and user are looked up afresh on each call and are null without a session. For an id
// that is not in the table, R stays as the caller set it.
void TInterpEngine::CALLBUILTIN(uint16_t Id, std::vector<TKplArg>& A, TKplValue& R) {
    const auto& table = BuiltinsById();
    const auto it = table.find(Id);
    if (it == table.end()) return;
    TKplCall call{*this, Id, A, R, SESSION ? SESSION->IO : nullptr, SESSION ? SESSION->User : nullptr};
    it->second(call);
}
