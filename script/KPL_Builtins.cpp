// KPL_Builtins: what each built-in procedure id does.
#include <cmath>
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

constexpr uint32_t FileMagic = 0x464C504B;  // "KPLF" at the start of a file variable

int64_t ToInt64(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 9.2233720368547758e18) return INT64_MAX;
    if (V <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(V);
}

char FirstChar(const std::string& S) { return S.empty() ? ' ' : S[0]; }

void SetPStr(uint8_t* P, std::size_t Cap, const std::string& S) {
    std::size_t L = std::min(Cap, S.size());
    P[0] = static_cast<uint8_t>(L);
    std::memcpy(P + 1, S.data(), L);
}

// Pascal's Copy: from a 1-based position, clamped to the text.
std::string Copy(const std::string& S, int64_t Pos, int64_t Count) {
    if (Pos < 1) Pos = 1;
    if (Count <= 0 || Pos > int64_t(S.size())) return "";
    return S.substr(static_cast<std::size_t>(Pos - 1), static_cast<std::size_t>(Count));
}

uint8_t DosAttr(const struct stat& St, const std::string& Name) {
    uint8_t A = 0;
    if (S_ISDIR(St.st_mode)) A |= 0x10;
    if (!(St.st_mode & S_IWUSR)) A |= 0x01;
    if (!Name.empty() && Name[0] == '.') A |= 0x02;
    if (S_ISREG(St.st_mode)) A |= 0x20;
    return A;
}

}  // namespace

namespace {

// Fills the directory variables with the next entry; after the last the
// variables keep it and the search result is 18 (no more files).
void DirNext(TInterpEngine& E) {
    if (!E.Dir) {
        E.DirResult = 18;
        return;
    }
    auto& D = *E.Dir;
    while (D.Next < D.Names.size()) {
        const std::string& Name = D.Names[D.Next++];
        struct stat St {};
        if (::lstat((D.Folder + Name).c_str(), &St) != 0) continue;
        uint8_t A = DosAttr(St, Name);
        if ((A & 0x10) && !(D.Attr & 0x10)) continue;
        if ((A & 0x02) && !(D.Attr & 0x02)) continue;
        SetPStr(E.DirName, 255, Name);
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
    if (Magic == FileMagic && Index >= 1 && Index <= E.Files.size()) return &E.Files[Index - 1];
    if (!Make) return nullptr;
    E.Files.emplace_back();
    Magic = FileMagic;
    Index = static_cast<uint32_t>(E.Files.size());
    std::memcpy(R.Addr, &Magic, 4);
    std::memcpy(R.Addr + 4, &Index, 4);
    return &E.Files.back();
}

int32_t ErrnoCode() { return IOCODEFROMERRNO(errno); }

// The message base object of the session, when it has the real one.
TMsgBase* MSGS() { return SESSION ? dynamic_cast<TMsgBase*>(SESSION->Msgs) : nullptr; }

}  // namespace

void TInterpEngine::CALLBUILTIN(uint16_t Id, std::vector<TKplArg>& A, TKplValue& R) {
    TBBSIO* Io = SESSION ? SESSION->IO : nullptr;
    TBBSUser* User = SESSION ? SESSION->User : nullptr;
    auto S = [&](std::size_t i) -> const std::string& { return A[i].Value.Str; };
    auto N = [&](std::size_t i) { return A[i].Value.Num; };
    auto I = [&](std::size_t i) { return ToInt64(A[i].Value.Num); };
    auto O = [&](std::size_t i) { return A[i].Value.Bool; };
    auto Str = [&](const std::string& V) { R.Str = V.substr(0, 255); };
    auto Num = [&](double V) { R.Num = V; };
    auto Bool = [&](bool V) { R.Bool = V; };
    auto Chr = [&](char C) { R.Str = std::string(1, C); };
    auto RefNum = [&](std::size_t i, double V) { WRITENUM(A[i].Ref, V); };
    auto Group = [&](uint8_t G, std::size_t k) -> VARDATAREC* {
        std::size_t At = std::size_t(GroupStart[G]) + k;
        return GroupStart[G] != 0 && At < Vars.size() ? Vars[At].get() : nullptr;
    };
    auto SetVar = [&](uint8_t G, std::size_t k, const TKplValue& V) {
        if (VARDATAREC* X = Group(G, k)) ASSIGNVALUE({X, X->Data, X->Type, X->ElemSize, nullptr}, V);
    };
    auto VS = [](const std::string& V) { TKplValue X; X.Type = vtString; X.Str = V; return X; };
    auto VN = [](double V) { TKplValue X; X.Type = vtLong; X.Num = V; return X; };

    switch (Id) {
    // ---- terminal, screen and session -------------------------------------
    case 0: if (Io) Io->OUTFULL(S(0)); break;
    case 1: if (Io) Io->OUTFULLLN(S(0)); break;
    case 2: if (Io) Io->ANSICLEAR(); break;
    case 3: if (Io) Io->ANSICLREOL(); break;
    case 4: if (Io) Io->ANSIGOTOXY(uint16_t(N(0)), uint16_t(N(1))); break;
    case 5: Num(CONSOLE ? uint8_t(CONSOLE->CursorX) : 0); break;
    case 6: Num(CONSOLE ? uint8_t(CONSOLE->CursorY) : 0); break;
    case 7: Chr(Io ? char(Io->GETKEY()) : '\0'); break;
    case 8:
        if (Io) Io->BUFFLUSH();
        WAITMS(static_cast<uint16_t>(I(0) & 0xFFFF));
        break;
    case 18:
        Bool(KEYBOARD ? KEYBOARD->KEYPRESSED() : false);
        if (Io) Io->BUFFLUSH();
        break;
    case 83: Num(Params.empty() ? 0 : STRWORDCOUNT(Params, ' ')); break;
    case 84: {
        int64_t W = I(0);
        if (W == 0) Str(ScriptPath);
        else Str(W <= STRWORDCOUNT(Params, ' ') ? STRWORDGET(int(W), Params, ' ') : "");
        break;
    }
    case 85: Num(CONSOLE ? CONSOLE->TextAttr : 7); break;
    case 86: if (Io) Io->ANSICOLOR(uint8_t(N(0))); break;
    case 110: Num(1); break;
    case 500:
        Str(Io ? Io->GETINPUT(uint8_t(N(0)), uint8_t(N(1)), uint8_t(N(2)), S(3)) : "");
        if (Io) Io->PausePtr = 1;
        break;
    case 502: Chr(Io ? char(Io->ONEKEY(STRUPPER(S(0)), O(1))) : '\0'); break;
    case 504: Bool(Io ? Io->GETYN(S(0), true) : true); break;
    case 505: Bool(Io ? Io->GETYN(S(0), false) : false); break;
    case 506:
        if (Io) {
            Io->OUTFILE(S(0), true, 0, false, false, true);
            Bool(Io->NoFile == 0);
        }
        break;
    case 508:
        if (SESSION && SESSION->Menu && SESSION->Menu->EXECUTECOMMAND(S(0), S(1)) == 2) {
            MenuOutcome = 1;
            ExitFlag = 1;
        }
        if (Io) Io->PausePtr = 1;
        break;
    case 509:
        if (Io) {
            Io->KeyStuffBuf = S(0);
            Io->KeyStuffPos = 1;
            Io->KeyStuffed = S(0).empty() ? 0 : 1;
        }
        break;
    case 512: if (SESSION) SESSION->SETTIMELEFT(int16_t(N(0))); break;
    case 513: if (SESSION) SESSION->CLOSESESSION(0); break;
    case 515: Str(SESSION ? SESSION->GETPROMPT(uint16_t(I(0) & 0xFFFF)) : ""); break;
    case 517: if (Io) Io->PURGEINPUTBUFFER(); break;
    case 520: if (SESSION) SESSION->LOG(1, S(0)); break;
    case 521: if (Io) Io->ANSIMOVEX(uint16_t(N(0))); break;
    case 522: if (Io) Io->ANSIMOVEY(uint16_t(N(0))); break;
    case 523: if (Io) Io->OUTPIPE(S(0)); break;
    case 524: if (Io) Io->OUTPIPELN(S(0)); break;
    case 525: if (Io) Io->OUTRAW(S(0)); break;
    case 526: if (Io) Io->OUTRAWLN(S(0)); break;
    case 527:
        if (Io && Io->PARSEMCI(false, S(0)) && Io->LastMCI != std::string(1, char(255)))
            Str(Io->LastMCI);
        else Str("");
        break;
    case 528: Num(SESSION ? SESSION->TIMELEFT() : 0); break;
    case 529: {
        int64_t K = I(0);
        if (Io && K >= 0 && K < 10) {
            RefNum(1, Io->ScreenInfo[K].X);
            RefNum(2, Io->ScreenInfo[K].Y);
            RefNum(3, Io->ScreenInfo[K].A);
        }
        break;
    }
    case 530: {
        int64_t K = I(0);
        if (SESSION && K >= 0 && K < PromptCount) SESSION->Prompts[K] = S(1);
        break;
    }
    case 531: Chr(Io ? Io->MOREPROMPT() : 'Y'); break;
    case 532: if (Io) Io->PAUSESCREEN(); break;
    case 533: {
        int64_t K = I(0);
        if (Io && K >= 0 && K <= 20) Io->PromptInfo[K] = S(1);
        break;
    }
    case 534: if (Io) Io->BUFFLUSH(); break;
    case 535: Str(Io ? Io->STRMCI(S(0)) : S(0)); break;
    case 536: case 537: {
        int64_t X = I(0), Y = I(1);
        uint8_t V = 0;
        if (CONSOLE && X >= 1 && X <= 80 && Y >= 1 && Y <= 25) {
            const TScreenCell& C = CONSOLE->Buffer[Y - 1][X - 1];
            V = Id == 536 ? C.Ch : C.Attr;
        }
        if (Id == 536) Chr(char(V));
        else Num(V);
        break;
    }
    case 542: WRITEXY(uint16_t(N(0)), uint16_t(N(1)), uint16_t(N(2)), S(3)); break;
    case 543: WRITEXYPIPE(uint16_t(N(0)), uint16_t(N(1)), uint16_t(N(2)), int16_t(N(3)), S(4)); break;
    case 547:
        Chr(Io ? char(Io->ONEKEYRANGE(STRUPPER(S(0)), int32_t(N(1)), int32_t(N(2)))) : '\0');
        break;

    // ---- strings, numbers and bits ------------------------------------------
    case 9: {
        int64_t Max = I(0);
        Num(Max <= 0 ? 0 : double(RANDOMRANGE(0, Max - 1)));
        break;
    }
    case 10: Chr(char(uint8_t(N(0)))); break;
    case 11: Num(S(0).empty() ? 0 : uint8_t(S(0)[0])); break;
    case 12: Str(Copy(S(0), I(1), I(2))); break;
    case 13: {
        std::string T = READSTR(A[0].Ref);
        int64_t P = I(1), C = I(2);
        if (P >= 1 && P <= int64_t(T.size()) && C > 0) T.erase(std::size_t(P - 1), std::size_t(C));
        WRITESTR(A[0].Ref, T);
        break;
    }
    case 14: {
        std::string T = READSTR(A[1].Ref);
        int64_t P = std::clamp<int64_t>(I(2), 1, int64_t(T.size()) + 1);
        T.insert(std::size_t(P - 1), S(0));
        WRITESTR(A[1].Ref, T);
        break;
    }
    case 15: Num(double(S(0).size())); break;
    case 16: Bool((I(0) & 1) != 0); break;
    case 17: {
        auto P = S(0).empty() ? std::string::npos : S(1).find(S(0));
        Num(P == std::string::npos ? 0 : double(P + 1));
        break;
    }
    case 19: Str(STRPADR(S(0), int(N(1)), FirstChar(S(2)))); break;
    case 20: Str(STRPADL(S(0), int(N(1)), FirstChar(S(2)))); break;
    case 21: Str(STRPADC(S(0), int(N(1)), FirstChar(S(2)), true)); break;
    case 22: Str(STRUPPER(S(0))); break;
    case 23: Str(STRLOWER(S(0))); break;
    case 24: Str(STRREP(FirstChar(S(0)), int(N(1)))); break;
    case 25: Str(STRCOMMA(I(0))); break;
    case 26: Str(STRI2S(I(0))); break;
    case 27: Num(double(int32_t(STRS2I(S(0))))); break;
    case 28: Str(STRI2H(int32_t(I(0)), 8)); break;
    case 29: Str(STRWORDGET(int(N(0)), S(1), FirstChar(S(2)))); break;
    case 30: Num(STRWORDPOS(int(N(0)), S(1), FirstChar(S(2)))); break;
    case 31: Num(STRWORDCOUNT(S(0), FirstChar(S(1)))); break;
    case 32: Str(STRSTRIPL(S(0), FirstChar(S(1)))); break;
    case 33: Str(STRSTRIPR(S(0), FirstChar(S(1)))); break;
    case 34: Str(STRSTRIPB(S(0), FirstChar(S(1)))); break;
    case 35: Str(STRSTRIPLOW(S(0))); break;
    case 36: Str(STRSTRIPMCI(S(0))); break;
    case 37: Num(STRMCILEN(S(0))); break;
    case 38: Str(STRINITIALS(S(0))); break;
    case 39: {
        std::string First = READSTR(A[0].Ref), Second = READSTR(A[1].Ref);
        int P = STRWRAP(First, Second, int(N(2)));
        WRITESTR(A[0].Ref, First);
        WRITESTR(A[1].Ref, Second);
        Num(uint8_t(P));
        break;
    }
    case 40: Str(STRREPLACE(S(0), S(1), S(2))); break;
    case 75: case 76: case 77: {
        const TKplRef& V = A[1].Ref;
        uint8_t Size = uint8_t(std::min<uint32_t>(V.Size, 255));
        uint8_t Bit = uint8_t(N(0));
        if (!V.Addr || Bit < 1 || uint32_t(Bit) > uint32_t(Size) * 8) {
            if (Id == 75) Bool(false);
            break;
        }
        if (Id == 75) Bool(BITCHECK(Bit, Size, V.Addr));
        else if (Id == 76) BITTOGGLE(Bit, Size, V.Addr);
        else BITSET(Bit, Size, V.Addr, O(2));
        break;
    }
    case 82: RANDOMGENERATOR().seed(static_cast<uint32_t>(TIMERMS())); break;
    case 88: Str(STRSTRIPPIPE(S(0))); break;
    case 89: Num(A[0].Ref.Var && A[0].Ref.Var->Bound ? A[0].Ref.Size : A[0].Ref.Size); break;
    case 90: {
        const TKplRef& V = A[0].Ref;
        if (V.Addr) {
            int64_t C = std::clamp<int64_t>(I(1), 0, V.Size);
            std::memset(V.Addr, uint8_t(FirstChar(S(2))), std::size_t(C));
        }
        break;
    }
    case 93: Str(STRR2S(N(0), int(N(1)))); break;
    case 94: {
        int32_t V = int32_t(I(0));
        Num(V == INT32_MIN ? V : std::abs(V));
        break;
    }

    // ---- dates and times ----------------------------------------------------
    case 45: Num(TIMERMINUTES()); break;
    case 46: Num(TIMERSECONDS()); break;
    case 47: Num(int32_t(CURDATEDOS())); break;
    case 48: Num(CURDATEJULIAN()); break;
    case 49: Str(DATEDOS2STR(uint32_t(I(0)), uint8_t(N(1)))); break;
    case 50: Str(DATEJULIAN2STR(int32_t(I(0)), uint8_t(N(1)))); break;
    case 51: Num(int32_t(DATESTR2DOS(S(0)))); break;
    case 52: Num(DATESTR2JULIAN(S(0))); break;
    case 53: {
        int32_t J = 0;
        DATEG2J(int32_t(I(0)), int32_t(I(1)), int32_t(I(2)), J);
        RefNum(3, J);
        break;
    }
    case 54: {
        uint16_t Y = 0, M = 0, D = 0;
        DATEJ2G(int32_t(I(0)), Y, M, D);
        RefNum(1, Y);
        RefNum(2, M);
        RefNum(3, D);
        break;
    }
    case 55: Bool(DATEVALID(S(0))); break;
    case 56: Str(TIMEDOS2STR(uint32_t(I(0)), O(1) ? 1 : 0)); break;
    case 57: Num(DAYOFWEEK(uint32_t(I(0)))); break;
    case 58: Num(DAYSAGO(uint32_t(I(0)), 1)); break;
    case 98: Num(uint32_t(TIMERMS())); break;
    case 99: Str(FORMATDATE(DATEDOS2DT(uint32_t(I(0))), S(1))); break;
    case 563: Num(int32_t(CURDATEUNIX())); break;
    case 564: Num(int32_t(DATEUNIX2DOS(uint32_t(I(0))))); break;
    case 565: Num(int32_t(DATEDOS2UNIX(uint32_t(I(0))))); break;

    // ---- files and folders ----------------------------------------------------
    case 41: {
        const char* V = std::getenv(S(0).c_str());
        Str(V ? V : "");
        break;
    }
    case 42: Bool(FILEEXIST(S(0))); break;
    case 43: FILEERASE(S(0)); break;
    case 44: Bool(DIREXISTS(S(0))); break;
    case 59: Str(JUSTFILE(S(0))); break;
    case 60: Str(JUSTFILENAME(S(0))); break;
    case 61: Str(JUSTFILEEXT(S(0))); break;
    case 62:
        if (TOpenFile* F = FileOf(*this, A[0].Ref, true)) {
            if (F->Fd >= 0) ::close(F->Fd);
            F->Fd = -1;
            F->Name = S(1);
            F->Mode = uint8_t(I(2));
        }
        break;
    case 63: case 64: {
        TOpenFile* F = FileOf(*this, A[0].Ref, false);
        if (!F) {
            FileResult = 102;  // not assigned
            break;
        }
        if (F->Fd >= 0) ::close(F->Fd);
        int Access = (F->Mode & 3) == 0 ? O_RDONLY : (F->Mode & 3) == 1 ? O_WRONLY : O_RDWR;
        int Flags = Id == 63 ? Access : (O_RDWR | O_CREAT | O_TRUNC);
        F->Fd = ::open(F->Name.c_str(), Flags | O_CLOEXEC, FilePermShared);
        FileResult = F->Fd >= 0 ? 0 : ErrnoCode();
        break;
    }
    case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72: case 73:
    case 111: case 91: case 92: {
        TOpenFile* F = FileOf(*this, A[0].Ref, false);
        const bool Quiet = Id == 72 || Id == 73 || Id == 111;
        if (!F || F->Fd < 0) {
            if (!Quiet) FileResult = 103;  // not open
            if (Id == 67) Bool(true);
            break;
        }
        int32_t Code_ = 0;
        switch (Id) {
        case 65: Code_ = ::close(F->Fd) == 0 ? 0 : ErrnoCode(); F->Fd = -1; break;
        case 66: Code_ = ::lseek(F->Fd, off_t(std::max<int64_t>(0, I(1))), SEEK_SET) < 0 ? ErrnoCode() : 0; break;
        case 67: {
            struct stat St {};
            off_t Pos = ::lseek(F->Fd, 0, SEEK_CUR);
            Bool(::fstat(F->Fd, &St) != 0 || Pos >= St.st_size);
            break;
        }
        case 68: {
            struct stat St {};
            Code_ = ::fstat(F->Fd, &St) == 0 ? 0 : ErrnoCode();
            Num(double(std::min<off_t>(St.st_size, INT32_MAX)));
            break;
        }
        case 69: Num(double(std::min<off_t>(::lseek(F->Fd, 0, SEEK_CUR), INT32_MAX))); break;
        case 70: case 71: case 91: case 92: {
            const TKplRef& V = A[1].Ref;
            // A count never reaches past the variable named.
            int64_t Count = Id >= 91 ? V.Size : std::clamp<int64_t>(I(2), 0, V.Size);
            if (!V.Addr) break;
            int Err = 0;
            int64_t Done = (Id == 70 || Id == 92)
                               ? ReadFully(F->Fd, reinterpret_cast<char*>(V.Addr), Count, Err)
                               : WriteFully(F->Fd, reinterpret_cast<const char*>(V.Addr), Count, Err);
            Code_ = Err ? IOCODEFROMERRNO(Err) : (Done < Count ? 100 : 0);
            break;
        }
        case 72: {
            std::string Line;
            char C;
            while (::read(F->Fd, &C, 1) == 1 && C != '\n') Line += C;
            if (!Line.empty() && Line.back() == '\r') Line.pop_back();
            WRITESTR(A[1].Ref, Line);
            break;
        }
        case 73: case 111: {
            std::string T = S(1) + (Id == 73 ? "\n" : "");
            int Err = 0;
            WriteFully(F->Fd, T.data(), int64_t(T.size()), Err);
            break;
        }
        default: break;
        }
        if (!Quiet && Id != 69) FileResult = Code_;
        break;
    }
    case 74: Chr('/'); break;
    case 78: {
        Dir = std::make_unique<TDirSearch>();
        std::string Mask = S(0);
        Dir->Folder = JUSTPATH(Mask);
        std::string Pattern = JUSTFILE(Mask);
        Dir->Attr = uint16_t(N(1));
        if (DIR* D = ::opendir(Dir->Folder.empty() ? "." : Dir->Folder.c_str())) {
            while (dirent* E = ::readdir(D)) {
                std::string Name = E->d_name;
                if (Name == "." || Name == "..") continue;
                if (WILDMATCH(Pattern.empty() ? "*" : Pattern, Name, false)) Dir->Names.push_back(Name);
            }
            ::closedir(D);
        }
        std::sort(Dir->Names.begin(), Dir->Names.end());
        DirNext(*this);
        break;
    }
    case 79: DirNext(*this); break;
    case 80: Dir.reset(); break;
    case 81: Str(JUSTPATH(S(0))); break;
    case 87: Str(DIRSLASH(S(0))); break;
    case 97: APPENDTEXT(S(0), S(1)); break;
    case 507: Bool(FILECOPY(S(0), S(1), true)); break;

    // ---- script classes --------------------------------------------------------
    case 95: {
        int32_t H = NEWCLASS(S(1));
        if (H > 0) RefNum(0, H);
        break;
    }
    case 96: FREECLASS(int32_t(I(0))); break;
    case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
    case 108: case 109: {
        auto* Obj = dynamic_cast<TKplFileBuffer*>(CLASSOF(int32_t(I(0)), 4));
        if (!Obj) {
            R.Given = false;
            break;
        }
        TFileBuffer& F = Obj->File;
        switch (Id) {
        case 100:
            Bool(F.OPENSTREAM(S(1), int32_t(std::clamp<int64_t>(I(2), 1, 65535)), uint8_t(N(3)),
                              uint8_t(N(4)), 0));
            break;
        case 101: Bool(F.EOF_()); break;
        case 102: case 106: {
            const TKplRef& V = A[1].Ref;
            if (!F.Opened() || !V.Addr) break;
            std::vector<uint8_t> Rec(std::size_t(F.RecordSize()), 0);
            std::size_t Part = std::min<std::size_t>(Rec.size(), V.Size);
            if (Id == 102) {
                if (F.READRECORD(Rec.data())) std::memcpy(V.Addr, Rec.data(), Part);
            } else {
                std::memcpy(Rec.data(), V.Addr, Part);
                F.WRITERECORD(Rec.data());
            }
            break;
        }
        case 103: F.SEEKRECORD(std::max<int64_t>(0, I(1))); break;
        case 104: Num(double(F.FILEPOSRECORD())); break;
        case 105: Num(double(F.FILESIZERECORD())); break;
        case 107: case 108: {
            const TKplRef& V = A[1].Ref;
            int32_t Count = int32_t(std::clamp<int64_t>(I(2), 0, V.Size));
            if (!F.Opened() || !V.Addr) break;
            if (Id == 107) Num(F.READBLOCK(V.Addr, Count));
            else F.WRITEBLOCK(V.Addr, Count);
            break;
        }
        case 109: if (F.Opened()) F.CLOSESTREAM(); break;
        default: break;
        }
        break;
    }
    case 550: case 551: case 552: case 553: {
        auto* Obj = dynamic_cast<TKplBox*>(CLASSOF(int32_t(I(0)), 1));
        if (!Obj) {
            R.Given = false;
            break;
        }
        TAnsiMenuBox& B = Obj->Box;
        if (Id == 550) B.OPEN(int16_t(N(1)), int16_t(N(2)), int16_t(N(3)), int16_t(N(4)));
        else if (Id == 551) B.CLOSE();
        else if (Id == 552) {
            B.HeaderType = uint8_t(N(1));
            B.HeaderAttr = uint8_t(N(2));
            B.Header = S(3);
        } else {
            B.Frame = uint8_t(std::clamp<double>(N(1), 1, 8));
            B.Shadow = O(2);
            B.Attr1 = uint8_t(N(3));
            B.Attr2 = uint8_t(N(4));
            B.Attr3 = uint8_t(N(5));
            B.Attr4 = uint8_t(N(6));
            B.ThreeD = O(7);
            B.ShadowAttr = uint8_t(N(8));
        }
        break;
    }
    case 554: case 555: case 556: case 557: case 558: {
        auto* Obj = dynamic_cast<TKplInput*>(CLASSOF(int32_t(I(0)), 2));
        if (!Obj) {
            R.Given = false;
            break;
        }
        TAnsiMenuInput& In = Obj->Input;
        if (Id == 554)
            Str(In.GETSTR(uint16_t(N(1)), uint16_t(N(2)), uint16_t(N(3)), uint16_t(N(4)),
                          uint16_t(N(5)), S(6)));
        else if (Id == 555) {
            In.Attr = uint8_t(N(1));
            In.PadAttr = uint8_t(N(2));
            In.PadChar = FirstChar(S(3));
            In.ExitKeys = S(4).substr(0, 40);
            In.ExtExitKeys = S(5).substr(0, 40);
            In.ExitCode = S(6).empty() ? '\0' : S(6)[0];
        } else if (Id == 556) Chr(In.ExitCode);
        else if (Id == 557)
            Num(In.GETNUM(uint16_t(N(1)), uint16_t(N(2)), uint16_t(N(3)), uint16_t(N(4)),
                          int32_t(N(5)), int32_t(N(6)), int32_t(N(7))));
        else Bool(In.GETENTER(uint16_t(N(1)), uint16_t(N(2)), uint16_t(N(3)), S(4)));
        break;
    }
    case 559: case 560: {
        auto* Obj = dynamic_cast<TKplImage*>(CLASSOF(int32_t(I(0)), 3));
        if (!Obj) {
            R.Given = false;
            break;
        }
        if (Id == 559 && CONSOLE)
            CONSOLE->GETSCREENIMAGE(uint8_t(N(1)), uint8_t(N(2)), uint8_t(N(3)), uint8_t(N(4)), Obj->Image);
        else if (Id == 560 && Io) Io->REMOTERESTORE(Obj->Image);
        break;
    }

    // ---- users, passwords and bases -------------------------------------------
    case 501: {
        RECUSER U{};
        bool Ok = GroupStart[1] != 0 && GETUSERBYREC(int32_t(I(0)), U);
        if (Ok) LOADUSERVARS(reinterpret_cast<const uint8_t*>(&U));
        Bool(Ok);
        break;
    }
    case 503: if (User && GroupStart[1]) LOADUSERVARS(reinterpret_cast<const uint8_t*>(&User->ThisUser)); break;
    case 538: if (User && GroupStart[1]) STOREUSERVARS(reinterpret_cast<uint8_t*>(&User->ThisUser)); break;
    case 539: {
        // Record n read, overlaid and written back under one exclusive hold.
        if (GroupStart[1] == 0 || I(0) < 1) break;
        TBinFile F;
        F.Name = BBSCFG.DataPath.str() + "users.dat";
        RECUSER U{};
        if (IORESET(F, sizeof(RECUSER), fmRWExclusive)) {
            if (IOSEEK(F, I(0) - 1) && IOREAD(F, &U)) {
                STOREUSERVARS(reinterpret_cast<uint8_t*>(&U));
                if (IOSEEK(F, I(0) - 1)) IOWRITE(F, &U);
            }
            F.Close();
        }
        break;
    }
    case 540: Bool(User ? User->FINDUSER(S(0), false) : false); break;
    case 510: Bool(User ? User->ACCESS(S(0)) : false); break;
    case 511: if (User) UPGRADE_USER_LEVEL(true, User->ThisUser, uint8_t(N(0))); break;
    case 566: case 567: {
        VARDATAREC* P = Group(1, 24);  // the password record
        if (!P || P->DataSize < sizeof(USERPASSWORDRECORD)) {
            if (Id == 566) Bool(false);
            break;
        }
        USERPASSWORDRECORD Rec{};
        std::memcpy(&Rec, P->Data, sizeof Rec);
        if (Id == 566) Bool(CHECKUSERPW(S(0), Rec));
        else {
            SETUSERPW(BBSCFG.PWStorage, S(0), Rec, BBSCFG.PWIterations);
            std::memcpy(P->Data, &Rec, sizeof Rec);
        }
        break;
    }
    case 568: Num(CHECKPWPOLICY(S(0))); break;
    case 569: {
        int32_t R_ = (S(0).empty() && S(1).empty()) ? -1 : USEREXISTS(S(0), S(1));
        Num(R_ > 0 ? R_ : 0);
        break;
    }
    case 514: case 562: {
        RECMESSAGEBASE B{};
        bool Ok = GroupStart[3] != 0 &&
                  (Id == 514 ? GETMBASEBYNUM(int32_t(I(0)), B) : GETMBASEBYINDEX(int32_t(I(0)), B) >= 0);
        if (Ok) {
            SetVar(3, 0, VN(B.Index));
            SetVar(3, 1, VS(B.Name.str()));
            SetVar(3, 2, VS(B.QwkName.str()));
            SetVar(3, 3, VS(B.FileName.str()));
            SetVar(3, 4, VS(B.Path.str()));
            SetVar(3, 5, VS(B.Origin.str()));
            SetVar(3, 6, VN(B.NetType));
            SetVar(3, 7, VN(B.NetAddr));
            SetVar(3, 8, VN(B.MaxMsgs));
        }
        Bool(Ok);
        break;
    }
    case 516: case 519: {
        RECGROUP G{};
        const uint8_t Grp = Id == 516 ? 4 : 6;
        bool Ok = GroupStart[Grp] != 0 && GETGROUPBYNUM(int32_t(I(0)), Id == 516, G);
        if (Ok) {
            SetVar(Grp, 0, VS(G.Name.str()));
            SetVar(Grp, 1, VS(G.ShortName.str()));
            SetVar(Grp, 2, VS(G.InfoFile.str()));
            SetVar(Grp, 3, VS(G.ACS.str()));
            SetVar(Grp, 4, VN(G.Index));
        }
        Bool(Ok);
        break;
    }
    case 518: case 561: {
        RECFILEBASE B{};
        bool Ok = GroupStart[5] != 0 &&
                  (Id == 518 ? GETFBASEBYNUM(int32_t(I(0)), B) : GETFBASEBYINDEX(int32_t(I(0)), B) >= 0);
        if (Ok) {
            SetVar(5, 0, VS(B.Name.str()));
            SetVar(5, 1, VS(B.ListACS.str()));
            SetVar(5, 2, VS(B.FileName.str()));
            SetVar(5, 3, VN(B.Index));
        }
        Bool(Ok);
        break;
    }
    case 541: {
        RECMESSAGEBASE B{};
        TMsgBase* M = MSGS();
        bool Ok = M && GETMBASEBYNUM(int32_t(I(0)), B);
        if (Ok) {
            int32_t Listed = 0, Total = 0, New = 0, ToMe = 0, Newest = 0;
            M->GETMESSAGESTATS(false, false, false, Listed, B, O(1), O(2), Total, New, ToMe, Newest);
            RefNum(3, Total);
            RefNum(4, New);
            RefNum(5, ToMe);
        }
        Bool(Ok);
        break;
    }
    case 548: Num(MSGS() ? MSGS()->GETTOTALBASES(O(0)) : 0); break;
    case 549: {
        int32_t Total = 0, New = 0;
        if (MSGS()) MSGS()->GETMAILSTATS(Total, New);
        RefNum(0, Total);
        RefNum(1, New);
        break;
    }
    case 544: {
        // The editor on the message text buffer: width, the line count
        // variable, the most lines, a spare number, forced, the template
        // and the subject variable.
        TMsgBase* M = MSGS();
        if (!M || !SESSION) {
            Bool(false);
            break;
        }
        const int32_t Max = int32_t(std::clamp<int64_t>(I(2), 1, 1000));
        const int32_t Count = int32_t(std::clamp<int64_t>(int64_t(READNUM(A[1].Ref)), 0, Max));
        TAnsiBuffer Text(SESSION, 80, Max);
        for (int32_t i = 1; i <= Count; ++i) Text.SETLINETEXT(i, M->MsgText[i]);
        Text.LastLine = uint16_t(std::max(Count, 1));
        std::string Title = READSTR(A[6].Ref);
        bool Saved = EDITOR(Text, uint8_t(std::clamp<int64_t>(I(0), 1, 160)), int16_t(Max), O(4),
                            S(5), Title);
        if (Saved) {
            const int32_t Lines = std::min<int32_t>(Text.LastLine, Max);
            for (int32_t i = 1; i <= 1000; ++i)
                M->MsgText[i] = i <= Lines ? Text.GETLINETEXT(i).substr(0, 132) : "";
            RefNum(1, Lines);
            WRITESTR(A[6].Ref, Title);
        }
        Bool(Saved);
        break;
    }
    case 545: {
        int64_t K = I(0);
        Str(MSGS() && K >= 1 && K <= 1000 ? MSGS()->MsgText[K] : "");
        break;
    }
    case 546: {
        int64_t K = I(0);
        if (MSGS() && K >= 1 && K <= 1000) MSGS()->MsgText[K] = S(1).substr(0, 132);
        break;
    }
    default: break;  // ids without a handler do nothing
    }
}
