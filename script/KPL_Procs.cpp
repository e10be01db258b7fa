// KPL_Procs: the built-in table, procedure calls and the built-ins.
#include <cmath>
#include <cstring>

#include "data/BBS_DATABASE.h"
#include "foundation/m_Strings.h"
#include "script/KPL_Code.h"
#include "script/KPL_Execute.h"
#include "script/KPL_Objects.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

struct TBuiltin {
    uint16_t Id;
    const char* Params;
    char Result;
};

// The ids and signatures compiled scripts are bound to.
const TBuiltin Builtins[] = {
    {0, "s", 0},
    {1, "s", 0},
    {2, "", 0},
    {3, "", 0},
    {4, "bb", 0},
    {5, "", 'B'},
    {6, "", 'B'},
    {7, "", 'C'},
    {8, "l", 0},
    {9, "l", 'L'},
    {10, "b", 'C'},
    {11, "s", 'B'},
    {12, "sll", 'S'},
    {13, "Sll", 0},
    {14, "sSl", 0},
    {15, "s", 'L'},
    {16, "l", 'O'},
    {17, "ss", 'L'},
    {18, "", 'O'},
    {19, "sbs", 'S'},
    {20, "sbs", 'S'},
    {21, "sbs", 'S'},
    {22, "s", 'S'},
    {23, "s", 'S'},
    {24, "sb", 'S'},
    {25, "l", 'S'},
    {26, "l", 'S'},
    {27, "s", 'L'},
    {28, "l", 'S'},
    {29, "bss", 'S'},
    {30, "bss", 'B'},
    {31, "ss", 'B'},
    {32, "ss", 'S'},
    {33, "ss", 'S'},
    {34, "ss", 'S'},
    {35, "s", 'S'},
    {36, "s", 'S'},
    {37, "s", 'B'},
    {38, "s", 'S'},
    {39, "SSb", 'B'},
    {40, "sss", 'S'},
    {41, "s", 'S'},
    {42, "s", 'O'},
    {43, "s", 0},
    {44, "s", 'O'},
    {45, "", 'L'},
    {46, "", 'L'},
    {47, "", 'L'},
    {48, "", 'L'},
    {49, "lb", 'S'},
    {50, "lb", 'S'},
    {51, "s", 'L'},
    {52, "s", 'L'},
    {53, "lllL", 0},
    {54, "lIII", 0},
    {55, "s", 'O'},
    {56, "lo", 'S'},
    {57, "l", 'B'},
    {58, "l", 'L'},
    {59, "s", 'S'},
    {60, "s", 'S'},
    {61, "s", 'S'},
    {62, "Fsl", 0},
    {63, "F", 0},
    {64, "F", 0},
    {65, "F", 0},
    {66, "Fl", 0},
    {67, "F", 'O'},
    {68, "F", 'L'},
    {69, "F", 'L'},
    {70, "F*w", 0},
    {71, "F*w", 0},
    {72, "FS", 0},
    {73, "Fs", 0},
    {74, "", 'C'},
    {75, "b*", 'O'},
    {76, "b*", 0},
    {77, "b*o", 0},
    {78, "sw", 0},
    {79, "", 0},
    {80, "", 0},
    {81, "s", 'S'},
    {82, "", 0},
    {83, "", 'B'},
    {84, "b", 'S'},
    {85, "", 'B'},
    {86, "b", 0},
    {87, "s", 'S'},
    {88, "s", 'S'},
    {89, "*", 'L'},
    {90, "*lc", 0},
    {91, "Fx", 0},
    {92, "Fx", 0},
    {93, "rb", 'S'},
    {94, "l", 'L'},
    {95, "Ls", 0},
    {96, "l", 0},
    {97, "ss", 0},
    {98, "", 'A'},
    {99, "ls", 'S'},
    {100, "lslbb", 'O'},
    {101, "l", 'O'},
    {102, "l*", 0},
    {103, "ll", 0},
    {104, "l", 'L'},
    {105, "l", 'L'},
    {106, "l*", 0},
    {107, "l*l", 'L'},
    {108, "l*l", 0},
    {109, "l", 0},
    {110, "", 'B'},
    {111, "Fs", 0},
    {500, "bbbs", 'S'},
    {501, "l", 'O'},
    {502, "so", 'C'},
    {503, "", 0},
    {504, "s", 'O'},
    {505, "s", 'O'},
    {506, "s", 'O'},
    {507, "ss", 'O'},
    {508, "ss", 0},
    {509, "s", 0},
    {510, "s", 'O'},
    {511, "i", 0},
    {512, "i", 0},
    {513, "", 0},
    {514, "l", 'O'},
    {515, "l", 'S'},
    {516, "l", 'O'},
    {517, "", 0},
    {518, "l", 'O'},
    {519, "l", 'O'},
    {520, "s", 0},
    {521, "b", 0},
    {522, "b", 0},
    {523, "s", 0},
    {524, "s", 0},
    {525, "s", 0},
    {526, "s", 0},
    {527, "s", 'S'},
    {528, "", 'I'},
    {529, "bBBB", 0},
    {530, "ls", 0},
    {531, "", 'C'},
    {532, "", 0},
    {533, "bs", 0},
    {534, "", 0},
    {535, "s", 'S'},
    {536, "bb", 'C'},
    {537, "bb", 'B'},
    {538, "", 0},
    {539, "l", 0},
    {540, "s", 'O'},
    {541, "looLLL", 'O'},
    {542, "bbbs", 0},
    {543, "bbbis", 0},
    {544, "iIiiosS", 'O'},
    {545, "i", 'S'},
    {546, "is", 0},
    {547, "sll", 'C'},
    {548, "o", 'L'},
    {549, "LL", 0},
    {550, "lbbbb", 0},
    {551, "l", 0},
    {552, "lbbs", 0},
    {553, "lbobbbbob", 0},
    {554, "lbbbbbs", 'S'},
    {555, "lbbcssc", 0},
    {556, "l", 'C'},
    {557, "lbbbblll", 'L'},
    {558, "lbbbs", 'O'},
    {559, "lbbbb", 0},
    {560, "l", 0},
    {561, "l", 'O'},
    {562, "l", 'O'},
    {563, "", 'L'},
    {564, "l", 'L'},
    {565, "l", 'L'},
    {566, "s", 'O'},
    {567, "s", 0},
    {568, "s", 'B'},
    {569, "ss", 'L'},
};

int64_t ToInt64(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 9.2233720368547758e18) return INT64_MAX;
    if (V <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(V);
}

// A value argument cut to its parameter's width.
double CutTo(char Letter, double V) {
    const auto I = static_cast<uint64_t>(ToInt64(V));
    switch (Letter) {
    case 'b': return static_cast<uint8_t>(I);
    case 'h': return static_cast<int8_t>(static_cast<uint8_t>(I));
    case 'w': return static_cast<uint16_t>(I);
    case 'i': return static_cast<int16_t>(static_cast<uint16_t>(I));
    case 'l': return static_cast<int32_t>(static_cast<uint32_t>(I));
    default: return V;
    }
}

// The user variables (group 1), in registration order, with the field of
// RECUSER each is read from and written back to (-1: none, the script's
// own). Kinds: 1 int32, 2 uint32, 3 int16, 4 uint16, 5 uint8, 6 char,
// 7 string, 8 raw bytes.
struct TUserVar {
    char Letter;
    uint16_t Size;   // strings: capacity; raw: bytes
    uint16_t Count;  // arrays
    int32_t Offset;
    uint8_t Kind;
};
const TUserVar UserVars[] = {
    {'L', 0, 0, offsetof(RECUSER, PermIdx), 1},
    {'S', 30, 0, offsetof(RECUSER, Handle), 7},
    {'S', 30, 0, offsetof(RECUSER, RealName), 7},
    {'S', 30, 0, offsetof(RECUSER, Address), 7},
    {'I', 0, 0, offsetof(RECUSER, Security), 3},
    {'C', 0, 0, offsetof(RECUSER, Gender), 6},
    {'L', 0, 0, offsetof(RECUSER, Birthday), 1},
    {'L', 0, 0, offsetof(RECUSER, Flags), 2},
    {'B', 0, 0, offsetof(RECUSER, DateType), 5},
    {'L', 0, 0, offsetof(RECUSER, FirstOn), 1},
    {'L', 0, 0, offsetof(RECUSER, LastOn), 1},
    {'L', 0, 0, offsetof(RECUSER, Calls), 1},
    {'L', 0, 0, offsetof(RECUSER, Posts), 1},
    {'L', 0, 0, offsetof(RECUSER, Emails), 1},
    {'L', 0, 0, offsetof(RECUSER, DLk), 1},
    {'L', 0, 0, offsetof(RECUSER, ULk), 1},
    {'S', 25, 0, offsetof(RECUSER, City), 7},
    {'S', 60, 0, offsetof(RECUSER, Email), 7},
    {'S', 30, 0, offsetof(RECUSER, UserNote), 7},
    {'L', 0, 0, offsetof(RECUSER, Expires), 1},
    {'L', 0, 0, offsetof(RECUSER, ULs), 1},
    {'L', 0, 0, offsetof(RECUSER, Doors), 1},
    {'S', 10, 60, -1, 0},
    {'B', 0, 0, offsetof(RECUSER, HotKeys), 5},
    {'X', 101, 1, offsetof(RECUSER, Password), 8},
    {'W', 0, 0, offsetof(RECUSER, TimeLeft), 4},
};
constexpr std::size_t UserVarCount = sizeof UserVars / sizeof UserVars[0];

TBBSIO* IO() { return SESSION ? SESSION->IO : nullptr; }
TBBSUser* USER() { return SESSION ? SESSION->User : nullptr; }

std::string PStr(const uint8_t* P, std::size_t Cap) {
    return std::string(reinterpret_cast<const char*>(P + 1), std::min<std::size_t>(P[0], Cap));
}

void SetPStr(uint8_t* P, std::size_t Cap, const std::string& S) {
    std::size_t L = std::min(Cap, S.size());
    P[0] = static_cast<uint8_t>(L);
    std::memcpy(P + 1, S.data(), L);
}

}  // namespace

// ---- Registration -----------------------------------------------------------

VARDATAREC* TInterpEngine::ADDPROC(const std::string& P, char Result) {
    auto V = std::make_unique<VARDATAREC>();
    V->Id = NextId++;
    V->IsProc = true;
    V->Params = P;
    V->Type = Result ? CHAR2VARTYPE(Result) : uint8_t(vtNone);
    V->OwnsData = true;
    Vars.push_back(std::move(V));
    return Vars.back().get();
}

VARDATAREC* TInterpEngine::ADDPOINTER(uint8_t Type, uint32_t Size, void* Address) {
    auto V = std::make_unique<VARDATAREC>();
    V->Id = NextId++;
    V->Type = Type;
    V->Data = static_cast<uint8_t*>(Address);
    V->ElemSize = Type == vtString ? Size + 1 : Size;
    V->DataSize = V->ElemSize;
    Vars.push_back(std::move(V));
    return Vars.back().get();
}

VARDATAREC* TInterpEngine::ADDSTRINGBOUND(uint8_t Capacity, std::string* Text) {
    auto V = std::make_unique<VARDATAREC>();
    V->Id = NextId++;
    V->Type = vtString;
    V->Bound = Text;
    V->ElemSize = uint32_t(Capacity) + 1;
    Vars.push_back(std::move(V));
    return Vars.back().get();
}

VARDATAREC* TInterpEngine::ADDOWN(uint8_t Type, uint32_t Size) {
    auto V = std::make_unique<VARDATAREC>();
    V->Id = NextId++;
    V->Type = Type;
    V->ElemSize = Type == vtString ? Size + 1 : Size;
    V->DataSize = V->ElemSize;
    V->Store.assign(V->DataSize, 0);
    V->Data = V->Store.data();
    V->OwnsData = true;
    Vars.push_back(std::move(V));
    return Vars.back().get();
}

VARDATAREC* TInterpEngine::ADDARRAY(uint8_t Type, uint32_t ElemSize, uint16_t Count) {
    VARDATAREC* V = ADDOWN(Type, 0);
    V->ElemSize = Type == vtString ? ElemSize + 1 : ElemSize;
    V->IsArray = true;
    V->Count = Count;
    V->DataSize = V->ElemSize * Count;
    V->Store.assign(V->DataSize, 0);
    V->Data = V->Store.data();
    return V;
}

void TInterpEngine::LOADUSERVARS(const uint8_t* U) {
    std::size_t At = GroupStart[1];
    for (std::size_t i = 0; i < UserVarCount && At + i < Vars.size(); ++i) {
        const TUserVar& D = UserVars[i];
        VARDATAREC& V = *Vars[At + i];
        if (D.Offset < 0) continue;
        const uint8_t* F = U + D.Offset;
        TKplRef R{&V, V.Data, V.Type, V.ElemSize, nullptr};
        switch (D.Kind) {
        case 1: { int32_t X; std::memcpy(&X, F, 4); WRITENUM(R, X); break; }
        case 2: { uint32_t X; std::memcpy(&X, F, 4); WRITENUM(R, X); break; }
        case 3: { int16_t X; std::memcpy(&X, F, 2); WRITENUM(R, X); break; }
        case 4: { uint16_t X; std::memcpy(&X, F, 2); WRITENUM(R, X); break; }
        case 5: WRITENUM(R, F[0]); break;
        case 6: V.Data[0] = F[0]; break;
        case 7: WRITESTR(R, PStr(F, D.Size)); break;
        case 8: std::memcpy(V.Data, F, D.Size); break;
        default: break;
        }
    }
}

void TInterpEngine::STOREUSERVARS(uint8_t* U) const {
    std::size_t At = GroupStart[1];
    for (std::size_t i = 0; i < UserVarCount && At + i < Vars.size(); ++i) {
        const TUserVar& D = UserVars[i];
        const VARDATAREC& V = *Vars[At + i];
        if (D.Offset < 0) continue;
        uint8_t* F = U + D.Offset;
        TKplRef R{const_cast<VARDATAREC*>(&V), V.Data, V.Type, V.ElemSize, nullptr};
        const auto N = static_cast<uint64_t>(ToInt64(READNUM(R)));
        switch (D.Kind) {
        case 1: case 2: { uint32_t X = static_cast<uint32_t>(N); std::memcpy(F, &X, 4); break; }
        case 3: case 4: { uint16_t X = static_cast<uint16_t>(N); std::memcpy(F, &X, 2); break; }
        case 5: F[0] = static_cast<uint8_t>(N); break;
        case 6: F[0] = V.Data[0]; break;
        case 7: SetPStr(F, D.Size, READSTR(R)); break;
        case 8: std::memcpy(F, V.Data, D.Size); break;
        default: break;
        }
    }
}

void TInterpEngine::INITPROCEDURES(uint8_t Group) {
    TBBSIO* Io = IO();
    TBBSUser* User = USER();
    if (Group == 0) {
        NextId = 0;
        for (const TBuiltin& B : Builtins) {
            if (B.Id == 500) NextId = 500;
            ADDPROC(B.Params, B.Result);
        }
        // 570-599: pointers onto the engine's and the session's live fields.
        static uint8_t Spare[64];
        auto U8 = [&](uint8_t* P) { return P ? static_cast<void*>(P) : static_cast<void*>(Spare); };
        ADDPOINTER(vtLong, 4, &FileResult);
        ADDPOINTER(vtInteger, 2, &DirResult);
        ADDPOINTER(vtString, 255, ParamsVar);
        ADDPOINTER(vtString, 255, PathVar);
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->Graphics : nullptr));
        ADDPOINTER(vtBool, 1, U8(Io ? &Io->AllowPause : nullptr));
        ADDPOINTER(vtByte, 1, U8(SESSION ? &SESSION->NodeNum : nullptr));
        ADDPOINTER(vtBool, 1, U8(SESSION ? &SESSION->LocalMode : nullptr));
        ADDPOINTER(vtBool, 1, U8(Io ? &Io->AllowArrow : nullptr));
        ADDPOINTER(vtBool, 1, U8(User ? &User->IgnoreGroup : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->UseUTF8 : nullptr));
        ADDPOINTER(vtBool, 1, U8(Io ? &Io->AllowMCI : nullptr));
        if (SESSION) {
            ADDSTRINGBOUND(30, &SESSION->IPAddress);
            ADDSTRINGBOUND(134, &SESSION->TempPath);
        } else {
            ADDOWN(vtString, 30);
            ADDOWN(vtString, 134);
        }
        ADDPOINTER(vtBool, 1, U8(SESSION ? &SESSION->CheckTimeout : nullptr));
        ADDPOINTER(vtByte, 1, U8(SESSION ? &SESSION->ConnType : nullptr));
        if (Io) ADDPOINTER(vtLong, 4, &Io->BaudEmu);
        else ADDOWN(vtLong, 4);
        ADDPOINTER(vtBool, 1, U8(SESSION ? &SESSION->NodeMsgAllowed : nullptr));
        ADDPOINTER(vtBool, 1, U8(Io ? &Io->NoFlush : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->FontMode : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->ColorMode : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->InLen : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->InMax : nullptr));
        ADDPOINTER(vtByte, 1, U8(Io ? &Io->MCISpacePad : nullptr));
        ADDPOINTER(vtBool, 1, U8(User ? &User->ChatFlag : nullptr));
        if (Io) ADDSTRINGBOUND(59, &Io->TermType);
        else ADDOWN(vtString, 59);
        DirVarStart = static_cast<uint16_t>(Vars.size());
        ADDPOINTER(vtString, 255, DirName);
        ADDPOINTER(vtLong, 4, &DirSize);
        ADDPOINTER(vtLong, 4, &DirTime);
        // The attribute: a longint variable with one byte of data.
        VARDATAREC* A = ADDPOINTER(vtLong, 4, &DirAttr);
        A->DataSize = 1;
        return;
    }
    GroupStart[Group] = static_cast<uint16_t>(Vars.size());
    switch (Group) {
    case 1: {
        for (const TUserVar& D : UserVars) {
            uint8_t T = CHAR2VARTYPE(D.Letter);
            if (D.Count > 0) ADDARRAY(T, T == vtString ? D.Size : (T == vtRecord ? D.Size : GETVARSIZE(T)), D.Count);
            else ADDOWN(T, T == vtString ? D.Size : GETVARSIZE(T));
        }
        if (User) LOADUSERVARS(reinterpret_cast<const uint8_t*>(&User->ThisUser));
        break;
    }
    case 2: {
        RECCONFIG& C = BBSCFG;
        auto P = [&](auto& Field, uint8_t Cap) { ADDPOINTER(vtString, Cap, &Field); };
        P(C.SystemPath, 80);
        P(C.DataPath, 80);
        P(C.LogPath, 80);
        P(C.MsgsPath, 80);
        P(C.ThemePath, 80);
        P(C.QwkLocalPath, 80);
        const std::string Theme =
            C.ThemePath.str() + (SESSION ? SESSION->Theme.FileName.str() : C.DefaultTheme.str()) + "/";
        for (const char* Sub : {"menus/", "text/", "scripts/"}) {
            VARDATAREC* V = ADDOWN(vtString, 80);
            SetPStr(V->Data, 80, Theme + Sub);
        }
        if (SESSION) ADDSTRINGBOUND(80, &SESSION->TempPath);
        else ADDOWN(vtString, 80);
        P(C.SemaphorePath, 80);
        ADDPOINTER(vtWord, 2, &C.InactivityTimeout);
        P(C.SeeInvisibleACS, 20);
        ADDPOINTER(vtByte, 1, &C.MaxNodes);
        ADDPOINTER(vtByte, 1, &C.SysopHoursStart);
        ADDPOINTER(vtByte, 1, &C.SysopHoursEnd);
        ADDPOINTER(vtByte, 1, &C.LoginAttempts);
        ADDPOINTER(vtByte, 1, &C.MaxPasswordAttempts);
        ADDOWN(vtChar, 1);
        P(C.DefaultTheme, 20);
        if (SESSION) {
            RECTHEME& T = SESSION->Theme;
            P(T.TextFallback, 20);
            P(T.ScriptFallback, 20);
            ADDPOINTER(vtBool, 1, &T.DefPrompt);
            ADDPOINTER(vtBool, 1, &T.DefText);
            ADDPOINTER(vtBool, 1, &T.DefMenu);
            ADDPOINTER(vtBool, 1, &T.DefScript);
        } else {
            ADDOWN(vtString, 20);
            ADDOWN(vtString, 20);
            for (int i = 0; i < 4; ++i) ADDOWN(vtBool, 1);
        }
        VARDATAREC* A = ADDARRAY(vtString, 25, 50);
        for (int i = 0; i < 50; ++i)
            if (C.NetAddress[i].Zone != 0)
                SetPStr(A->Data + i * A->ElemSize, 25, ADDR2STR(C.NetAddress[i], true));
        break;
    }
    case 3:
        ADDOWN(vtInteger, 2);
        ADDOWN(vtString, 60);
        for (int i = 0; i < 4; ++i) ADDOWN(vtString, 30);
        ADDOWN(vtByte, 1);
        ADDOWN(vtByte, 1);
        ADDOWN(vtLong, 4);
        break;
    case 4: case 6:
        ADDOWN(vtString, 80);
        ADDOWN(vtString, 40);
        ADDOWN(vtString, 40);
        ADDOWN(vtString, 30);
        ADDOWN(vtLong, 4);
        break;
    case 5:
        ADDOWN(vtString, 60);
        ADDOWN(vtString, 30);
        ADDOWN(vtString, 40);
        ADDOWN(vtWord, 2);
        break;
    default: break;
    }
}

// ---- Calls ------------------------------------------------------------------

uint8_t TInterpEngine::EXECUTEPROCEDURE(TKplValue* Result) {
    uint16_t Id = GETWORD();
    VARDATAREC* P = FINDVAR(Id);
    if (ErrorCode) return vtNone;
    if (P == nullptr || !P->IsProc) {
        ERROR(7, "");
        return vtNone;
    }
    if (++Depth > kpx::MaxDepth) {
        ERROR(7, "");
        --Depth;
        return P->Type;
    }
    const std::string Letters = P->Params;
    std::vector<TKplArg> Args(Letters.size());
    for (std::size_t i = 0; i < Letters.size() && !ErrorCode; ++i) {
        const char L = Letters[i];
        TKplArg& A = Args[i];
        if (L == '*' || (L >= 'A' && L <= 'Z')) {
            A.Ref = GETVARREF();
            // A typed variable parameter takes only a variable of its type,
            // so no handler writes past a smaller variable.
            if (!ErrorCode && L != '*' && A.Ref.Type != CHAR2VARTYPE(L)) ERROR(7, "");
            if (!ErrorCode && L != '*' && A.Ref.Addr == nullptr && !(A.Ref.Var && A.Ref.Var->Bound))
                ERROR(7, "");
        } else if (L == 'x') {
            GETTOKEN();
            A.Ref = GETVARREF();
            if (!ErrorCode && (A.Ref.Type != vtRecord || A.Ref.Addr == nullptr)) ERROR(7, "");
        } else if (L == 's' || L == 'c') {
            A.Value.Type = L == 's' ? vtString : vtChar;
            A.Value.Str = EVALSTRING();
            if (L == 'c') A.Value.Str = A.Value.Str.substr(0, 1);
        } else if (L == 'o') {
            A.Value.Type = vtBool;
            A.Value.Bool = EVALBOOLEAN();
        } else {
            A.Value.Type = CHAR2VARTYPE(L);
            A.Value.Num = CutTo(L, EVALNUMBER());
        }
        GETTOKEN();  // the separator
    }
    TKplValue Res;
    Res.Type = P->Type;
    if (!ErrorCode) {
        if (P->CodePos < 1) {
            CALLBUILTIN(Id, Args, Res);
        } else {
            const int32_t SavedPos = Position;
            const std::size_t SavedCount = Vars.size();
            for (std::size_t i = 0; i < Letters.size() && i < P->ParamIds.size(); ++i) {
                const char L = Letters[i];
                auto V = std::make_unique<VARDATAREC>();
                V->Id = P->ParamIds[i];
                if (L == '*' || L == 'x' || (L >= 'A' && L <= 'Z')) {
                    const TKplRef& R = Args[i].Ref;
                    V->Type = R.Type;
                    V->Data = R.Addr;
                    V->ElemSize = R.Size;
                    V->DataSize = R.Size;
                    V->Bound = R.Var ? R.Var->Bound : nullptr;
                    if (R.Fields) V->Fields = *R.Fields;
                } else {
                    V->Type = CHAR2VARTYPE(L);
                    V->ElemSize = V->Type == vtString ? 256 : GETVARSIZE(V->Type);
                    V->DataSize = V->ElemSize;
                    V->Store.assign(V->ElemSize, 0);
                    V->Data = V->Store.data();
                    V->OwnsData = true;
                    TKplRef R{V.get(), V->Data, V->Type, V->ElemSize, nullptr};
                    ASSIGNVALUE(R, Args[i].Value);
                }
                Vars.push_back(std::move(V));
            }
            // A recursive call keeps the outer call's result storage aside.
            std::vector<uint8_t> Outer = std::move(P->ResultStore);
            if (P->Type != vtNone) P->ResultStore.assign(GETVARSIZE(P->Type), 0);
            Position = P->CodePos;
            EXECUTEBLOCK(SavedCount);
            if (LeaveFlag) LeaveFlag = ExitFlag = 0;
            BreakFlag = ContinueFlag = 0;
            if (P->Type != vtNone) {
                TKplRef R{P, P->ResultStore.data(), P->Type,
                          static_cast<uint32_t>(P->ResultStore.size()), nullptr};
                if (P->Type == vtString || P->Type == vtChar) Res.Str = READSTR(R);
                else if (P->Type == vtBool) Res.Bool = READBOOL(R);
                else Res.Num = READNUM(R);
            }
            P->ResultStore = std::move(Outer);
            Position = SavedPos;
        }
    }
    --Depth;
    if (!Res.Given) NoResult = 1;
    if (Result) *Result = Res;
    return P->Type;
}

// ---- Class slots ------------------------------------------------------------

int32_t TInterpEngine::NEWCLASS(const std::string& TypeName) {
    const std::string T = STRUPPER(TypeName);
    uint8_t Kind = T == "BOX" ? 1 : T == "INPUT" ? 2 : T == "IMAGE" ? 3 : T == "FILE" ? 4 : 0;
    if (Kind == 0) {
        ERROR(9, TypeName);
        return -1;
    }
    for (std::size_t i = 0; i < Classes.size(); ++i) {
        if (Classes[i].Kind != 0) continue;
        switch (Kind) {
        case 1: Classes[i].Object = std::make_unique<TKplBox>(); break;
        case 2: Classes[i].Object = std::make_unique<TKplInput>(); break;
        case 3: Classes[i].Object = std::make_unique<TKplImage>(); break;
        default: Classes[i].Object = std::make_unique<TKplFileBuffer>(); break;
        }
        Classes[i].Kind = Kind;
        return static_cast<int32_t>(i + 1);
    }
    ERROR(8, "");
    return -1;
}

void TInterpEngine::FREECLASS(int32_t Handle) {
    if (Handle < 1 || Handle > int32_t(Classes.size()) || Classes[Handle - 1].Kind == 0) {
        ERROR(10, "");
        return;
    }
    Classes[Handle - 1].Object.reset();
    Classes[Handle - 1].Kind = 0;
}

TKplObject* TInterpEngine::CLASSOF(int32_t Handle, uint8_t Kind) {
    if (Handle < 1 || Handle > int32_t(Classes.size())) return nullptr;
    auto& S = Classes[Handle - 1];
    return S.Kind == Kind ? S.Object.get() : nullptr;
}
