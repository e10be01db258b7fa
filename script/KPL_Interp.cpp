// KPL_Interp: blocks, statements, expressions and variables of a run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/m_Strings.h"
#include "script/KPL_Code.h"
#include "script/KPL_Execute.h"

namespace {

// A real cut to an integer without undefined behaviour: NaN is 0 and huge
// values stop at the ends of the 64-bit range.
int64_t ToInt64(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (V <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(V);
}

template <typename T>
T Load(const uint8_t* P) {
    T V{};
    std::memcpy(&V, P, sizeof V);
    return V;
}

template <typename T>
void Save(uint8_t* P, T V) {
    std::memcpy(P, &V, sizeof V);
}

// Total bytes all variables of a run may own.
constexpr std::size_t MaxVariableBytes = 16u << 20;

std::size_t OwnedBytes(const std::vector<std::unique_ptr<VARDATAREC>>& Vars) {
    std::size_t N = 0;
    for (const auto& V : Vars) N += V->Store.size();
    return N;
}

}  // namespace

uint8_t CHAR2VARTYPE(char Letter) {
    switch (UPCASE(Letter)) {
    case 'S': return vtString;
    case 'C': return vtChar;
    case 'B': return vtByte;
    case 'H': return vtShort;
    case 'W': return vtWord;
    case 'I': return vtInteger;
    case 'L': return vtLong;
    case 'A': return vtCardinal;
    case 'R': return vtReal;
    case 'O': return vtBool;
    case 'F': return vtFile;
    case 'X': return vtRecord;
    default: return vtNone;
    }
}

uint16_t GETVARSIZE(uint8_t Type) {
    static const uint16_t Sizes[] = {0, 256, 1, 1, 1, 2, 2, 4, 4, 8, 1, 624, 0};
    return Type < sizeof Sizes / sizeof Sizes[0] ? Sizes[Type] : 0;
}

bool KPLISNUMBER(uint8_t Type) { return Type >= vtByte && Type <= vtReal; }

VARDATAREC* TInterpEngine::FINDVAR(uint16_t Id) {
    for (auto It = Vars.rbegin(); It != Vars.rend(); ++It)
        if ((*It)->Id == Id) return It->get();
    return nullptr;
}

void TInterpEngine::FREEVARS(size_t Base) {
    while (Vars.size() > Base) Vars.pop_back();
}

double TInterpEngine::READNUM(const TKplRef& R) const {
    if (!R.Addr) return 0;
    switch (R.Type) {
    case vtByte: case vtChar: return R.Addr[0];
    case vtBool: return R.Addr[0] != 0;
    case vtShort: return static_cast<int8_t>(R.Addr[0]);
    case vtWord: return Load<uint16_t>(R.Addr);
    case vtInteger: return Load<int16_t>(R.Addr);
    case vtLong: return Load<int32_t>(R.Addr);
    case vtCardinal: return Load<uint32_t>(R.Addr);
    case vtReal: return Load<double>(R.Addr);
    default: return 0;
    }
}

void TInterpEngine::WRITENUM(const TKplRef& R, double V) {
    if (!R.Addr) return;
    const auto I = static_cast<uint64_t>(ToInt64(V));
    switch (R.Type) {
    case vtByte: case vtChar: case vtShort: R.Addr[0] = static_cast<uint8_t>(I); break;
    case vtBool: R.Addr[0] = V != 0; break;
    case vtWord: case vtInteger: Save<uint16_t>(R.Addr, static_cast<uint16_t>(I)); break;
    case vtLong: case vtCardinal: Save<uint32_t>(R.Addr, static_cast<uint32_t>(I)); break;
    case vtReal: Save<double>(R.Addr, V); break;
    default: break;
    }
}

std::string TInterpEngine::READSTR(const TKplRef& R) const {
    if (R.Var && R.Var->Bound && R.Addr == nullptr)
        return R.Var->Bound->substr(0, R.Size > 0 ? R.Size - 1 : 0);
    if (!R.Addr) return "";
    if (R.Type == vtChar) return std::string(1, static_cast<char>(R.Addr[0]));
    if (R.Type != vtString || R.Size == 0) return "";
    std::size_t Len = std::min<std::size_t>(R.Addr[0], R.Size - 1);
    return std::string(reinterpret_cast<const char*>(R.Addr + 1), Len);
}

void TInterpEngine::WRITESTR(const TKplRef& R, const std::string& S) {
    if (R.Var && R.Var->Bound && R.Addr == nullptr) {
        *R.Var->Bound = S.substr(0, R.Size > 0 ? R.Size - 1 : 0);
        return;
    }
    if (!R.Addr) return;
    if (R.Type == vtChar) {
        R.Addr[0] = S.empty() ? 0 : static_cast<uint8_t>(S[0]);
        return;
    }
    if (R.Type != vtString || R.Size == 0) return;
    std::size_t Len = std::min<std::size_t>(S.size(), R.Size - 1);
    R.Addr[0] = static_cast<uint8_t>(Len);
    std::memcpy(R.Addr + 1, S.data(), Len);
}

bool TInterpEngine::READBOOL(const TKplRef& R) const { return R.Addr && R.Addr[0] != 0; }

void TInterpEngine::WRITEBOOL(const TKplRef& R, bool V) {
    if (R.Addr) R.Addr[0] = V ? 1 : 0;
}

void TInterpEngine::ASSIGNVALUE(const TKplRef& R, const TKplValue& V) {
    if (R.Type == vtString || R.Type == vtChar) {
        if (V.Type == vtString || V.Type == vtChar) WRITESTR(R, V.Str);
    } else if (R.Type == vtBool) {
        WRITEBOOL(R, V.Type == vtBool ? V.Bool : V.Num != 0);
    } else if (KPLISNUMBER(R.Type)) {
        WRITENUM(R, V.Type == vtBool ? double(V.Bool) : V.Num);
    }
}

TKplRef TInterpEngine::GETVARREF() {
    TKplRef R;
    uint16_t Id = GETWORD();
    VARDATAREC* V = FINDVAR(Id);
    if (V == nullptr || (V->IsProc && V->ResultStore.empty())) {
        ERROR(7, "");
        return {};
    }
    R.Var = V;
    if (V->IsProc) {
        // Inside a function's body its name is its result.
        R.Addr = V->ResultStore.data();
        R.Type = V->Type;
        R.Size = static_cast<uint32_t>(V->ResultStore.size());
        if (GETTOKEN() != kpx::SelEnd) ERROR(7, "");
        return R;
    }
    R.Addr = V->Data;
    R.Type = V->Type;
    R.Size = V->ElemSize;
    R.Fields = V->Type == vtRecord ? &V->Fields : nullptr;
    bool IsArray = V->IsArray;
    uint16_t Count = V->Count;
    int32_t Low = V->Low;
    for (;;) {
        uint8_t Sel = GETTOKEN();
        if (ErrorCode) return {};
        if (Sel == kpx::SelEnd) break;
        if (Sel == kpx::SelIndex) {
            int64_t Index = ToInt64(EVALNUMBER());
            if (ErrorCode) return {};
            // The range is checked before the index is moved to 0, so an
            // index at either end of the 64-bit range cannot overflow.
            if (!IsArray || Index < Low || Index >= int64_t{Low} + Count || R.Addr == nullptr) {
                ERROR(7, "");
                return {};
            }
            const int64_t At = Index - Low;
            R.Addr += At * R.Size;
            IsArray = false;
        } else if (Sel == kpx::SelField) {
            uint8_t F = GETTOKEN();
            if (IsArray || R.Type != vtRecord || R.Fields == nullptr || F >= R.Fields->size() ||
                R.Addr == nullptr) {
                ERROR(7, "");
                return {};
            }
            const TKplField& Field = (*R.Fields)[F];
            R.Addr += Field.Offset;
            R.Type = Field.Type;
            R.Size = Field.ElemSize;
            R.Fields = nullptr;
            IsArray = Field.Count > 0;
            Count = Field.Count;
            Low = Field.Low;
        } else {
            ERROR(4, "EV " + STRI2S(Sel));
            return {};
        }
    }
    // A whole array: its size is all of its elements.
    if (IsArray) R.Size *= Count;
    return R;
}

double TInterpEngine::EVALNUMBER() {
    if (++Depth > kpx::MaxDepth) {
        ERROR(7, "");
        --Depth;
        return 0;
    }
    double V = 0;
    uint8_t K = GETTOKEN();
    switch (ErrorCode ? 0 : K) {
    case kpx::ExLiteral: {
        uint8_t B[8];
        for (auto& C : B) C = GETTOKEN();
        std::memcpy(&V, B, 8);
        break;
    }
    case kpx::ExInteger: {
        uint32_t U = GETWORD();
        U |= uint32_t(GETWORD()) << 16;
        V = static_cast<int32_t>(U);
        break;
    }
    case kpx::ExVariable: {
        TKplRef R = GETVARREF();
        if (KPLISNUMBER(R.Type) || R.Type == vtChar || R.Type == vtBool) V = READNUM(R);
        else ERROR(7, "");
        break;
    }
    case kpx::ExCall: {
        TKplValue Res;
        uint8_t T = EXECUTEPROCEDURE(&Res);
        if (T == vtString || T == vtChar) V = Res.Str.empty() ? 0 : uint8_t(Res.Str[0]);
        else if (T == vtBool) V = Res.Bool;
        else if (KPLISNUMBER(T)) V = Res.Num;
        else ERROR(7, "");
        if (T == vtString) ERROR(7, "");
        break;
    }
    case kpx::ExUnary: V = -EVALNUMBER(); break;
    case kpx::ExBitNot: V = double(~ToInt64(EVALNUMBER())); break;
    case kpx::ExConvert: {
        std::string S = EVALSTRING();
        V = S.empty() ? 0 : uint8_t(S[0]);
        break;
    }
    case kpx::ExBinary: {
        uint8_t Op = GETTOKEN();
        double A = EVALNUMBER(), B = EVALNUMBER();
        if (ErrorCode) break;
        int64_t IA = ToInt64(A), IB = ToInt64(B);
        switch (Op) {
        case '+': V = A + B; break;
        case '-': V = A - B; break;
        case '*': V = A * B; break;
        case '/':
            if (B == 0) ERROR(6, "");
            else V = A / B;
            break;
        case 'd': case 'm':
            if (IB == 0) ERROR(6, "");
            else if (IA == std::numeric_limits<int64_t>::min() && IB == -1)
                V = Op == 'd' ? double(IA) : 0;
            else V = double(Op == 'd' ? IA / IB : IA % IB);
            break;
        case '&': V = double(IA & IB); break;
        case '|': V = double(IA | IB); break;
        case '^': V = double(IA ^ IB); break;
        case '<': V = double(static_cast<int64_t>(static_cast<uint64_t>(IA) << (IB & 63))); break;
        case '>': V = double(static_cast<int64_t>(static_cast<uint64_t>(IA) >> (IB & 63))); break;
        default: ERROR(4, "EN " + STRI2S(Op)); break;
        }
        break;
    }
    case 0: break;
    default: ERROR(4, "EN " + STRI2S(K)); break;
    }
    --Depth;
    return ErrorCode ? 0 : V;
}

std::string TInterpEngine::EVALSTRING() {
    if (++Depth > kpx::MaxDepth) {
        ERROR(7, "");
        --Depth;
        return "";
    }
    std::string S;
    uint8_t K = GETTOKEN();
    switch (ErrorCode ? 0 : K) {
    case kpx::ExLiteral: {
        uint8_t Len = GETTOKEN();
        if (Position + Len > DataSize) {
            ERROR(1, "");
            break;
        }
        S.assign(reinterpret_cast<const char*>(&Code[static_cast<std::size_t>(Position)]), Len);
        Position += Len;
        break;
    }
    case kpx::ExVariable: {
        TKplRef R = GETVARREF();
        if (R.Type == vtString || R.Type == vtChar) S = READSTR(R);
        else ERROR(7, "");
        break;
    }
    case kpx::ExCall: {
        TKplValue Res;
        uint8_t T = EXECUTEPROCEDURE(&Res);
        if (T == vtString || T == vtChar) S = Res.Str;
        else ERROR(7, "");
        break;
    }
    case kpx::ExBinary: {
        uint8_t Op = GETTOKEN();
        std::string A = EVALSTRING(), B = EVALSTRING();
        if (Op != '+') ERROR(4, "ES " + STRI2S(Op));
        S = (A + B).substr(0, 255);
        break;
    }
    case kpx::ExConvert:
        S = std::string(1, static_cast<char>(ToInt64(EVALNUMBER()) & 0xFF));
        break;
    case 0: break;
    default: ERROR(4, "ES " + STRI2S(K)); break;
    }
    --Depth;
    return ErrorCode ? "" : S;
}

bool TInterpEngine::EVALBOOLEAN() {
    if (++Depth > kpx::MaxDepth) {
        ERROR(7, "");
        --Depth;
        return false;
    }
    bool V = false;
    uint8_t K = GETTOKEN();
    switch (ErrorCode ? 0 : K) {
    case kpx::ExLiteral: V = GETTOKEN() != 0; break;
    case kpx::ExVariable: {
        TKplRef R = GETVARREF();
        if (R.Type == vtBool) V = READBOOL(R);
        else ERROR(7, "");
        break;
    }
    case kpx::ExCall: {
        TKplValue Res;
        uint8_t T = EXECUTEPROCEDURE(&Res);
        if (T == vtBool) V = Res.Bool;
        else if (KPLISNUMBER(T)) V = Res.Num != 0;
        else ERROR(7, "");
        break;
    }
    case kpx::ExUnary: V = !EVALBOOLEAN(); break;
    case kpx::ExBinary: {
        uint8_t Op = GETTOKEN();
        bool A = EVALBOOLEAN(), B = EVALBOOLEAN();
        if (Op == '&') V = A && B;
        else if (Op == '|') V = A || B;
        else if (Op == '^') V = A != B;
        else ERROR(4, "EO " + STRI2S(Op));
        break;
    }
    case kpx::ExNumCompare:
    case kpx::ExStrCompare: {
        uint8_t Op = GETTOKEN();
        int C = 0;
        if (K == kpx::ExNumCompare) {
            double A = EVALNUMBER(), B = EVALNUMBER();
            C = A < B ? -1 : (A > B ? 1 : 0);
        } else {
            std::string A = EVALSTRING(), B = EVALSTRING();
            C = A.compare(B);
            C = C < 0 ? -1 : (C > 0 ? 1 : 0);
        }
        switch (Op) {
        case '=': V = C == 0; break;
        case '#': V = C != 0; break;
        case '<': V = C < 0; break;
        case '>': V = C > 0; break;
        case 'l': V = C <= 0; break;
        case 'g': V = C >= 0; break;
        default: ERROR(4, "EO " + STRI2S(Op)); break;
        }
        break;
    }
    case 0: break;
    default: ERROR(4, "EO " + STRI2S(K)); break;
    }
    --Depth;
    return ErrorCode ? false : V;
}

namespace {

// Where a block frame's statements end; a frame cut off by the end of the
// file is an empty block.
bool ReadFrame(TInterpEngine& E, int32_t& End) {
    if (E.DataSize - E.Position < 3) {
        E.Position = E.DataSize;
        End = E.DataSize;
        return false;
    }
    E.GETTOKEN();
    uint16_t Len = E.GETWORD();
    End = E.Position + Len;
    return true;
}

void SkipBlock(TInterpEngine& E) {
    int32_t End = 0;
    ReadFrame(E, End);
    E.Position = End;
}

}  // namespace

void TInterpEngine::EXECUTEBLOCK(size_t ScopeBase) {
    if (++Depth > kpx::MaxDepth) {
        ERROR(7, "");
        --Depth;
        return;
    }
    int32_t End = 0;
    if (ReadFrame(*this, End)) {
        while (!Stopped() && !BreakFlag && !ContinueFlag && Position < End) {
            uint8_t T = GETTOKEN();
            if (T == kpx::StEndBlock || ErrorCode) break;
            EXECUTESTATEMENT(T);
            if (StatementBudget > 0 && --StatementBudget == 0) ExitFlag = 1;
        }
        Position = End;
    }
    FREEVARS(ScopeBase);
    --Depth;
}

void TInterpEngine::EXECUTESTATEMENT(uint8_t Token) {
    switch (Token) {
    case kpx::StNop: break;
    case kpx::StDeclare: {
        uint16_t Id = GETWORD();
        uint8_t Type = CHAR2VARTYPE(static_cast<char>(GETTOKEN()));
        uint16_t Size = GETWORD();
        uint16_t Count = GETWORD();
        int32_t Low = 1;
        if (Count > 0) {
            uint32_t U = GETWORD();
            U |= uint32_t(GETWORD()) << 16;
            Low = static_cast<int32_t>(U);
        }
        auto V = std::make_unique<VARDATAREC>();
        V->Id = Id;
        V->Type = Type;
        V->Count = Count;
        V->IsArray = Count > 0;
        V->Low = Low;
        if (Type == vtString) V->ElemSize = uint32_t(std::clamp<uint16_t>(Size, 1, 255)) + 1;
        else if (Type == vtRecord) {
            uint8_t N = GETTOKEN();
            uint32_t Offset = 0;
            for (uint8_t i = 0; i < N && !ErrorCode; ++i) {
                TKplField F;
                F.Type = CHAR2VARTYPE(static_cast<char>(GETTOKEN()));
                uint16_t FSize = GETWORD();
                F.Count = GETWORD();
                if (F.Count > 0) {
                    uint32_t U = GETWORD();
                    U |= uint32_t(GETWORD()) << 16;
                    F.Low = static_cast<int32_t>(U);
                }
                if (F.Type == vtNone || F.Type == vtRecord) ERROR(7, "");
                F.ElemSize = F.Type == vtString ? uint32_t(std::clamp<uint16_t>(FSize, 1, 255)) + 1
                                                : GETVARSIZE(F.Type);
                F.Offset = Offset;
                Offset += F.ElemSize * std::max<uint32_t>(1, F.Count);
                V->Fields.push_back(F);
            }
            V->ElemSize = std::max<uint32_t>(1, Offset);
        } else V->ElemSize = GETVARSIZE(Type);
        if (Type == vtNone) ERROR(7, "");
        if (ErrorCode) return;
        std::size_t Bytes = std::size_t(V->ElemSize) * std::max<uint16_t>(1, Count);
        if (Bytes + OwnedBytes(Vars) > MaxVariableBytes) {
            ERROR(5, "");
            return;
        }
        V->DataSize = static_cast<uint32_t>(Bytes);
        V->Store.assign(Bytes, 0);
        V->Data = V->Store.data();
        V->OwnsData = true;
        Vars.push_back(std::move(V));
        break;
    }
    case kpx::StAssign: {
        TKplRef R = GETVARREF();
        if (ErrorCode) return;
        // A class call on a handle of another class leaves the variable as
        // it was.
        NoResult = 0;
        if (R.Type == vtString || R.Type == vtChar) {
            std::string V = EVALSTRING();
            if (!NoResult) WRITESTR(R, V);
        } else if (R.Type == vtBool) {
            bool V = EVALBOOLEAN();
            if (!NoResult) WRITEBOOL(R, V);
        } else if (KPLISNUMBER(R.Type)) {
            double V = EVALNUMBER();
            if (!NoResult) WRITENUM(R, V);
        }
        else if (R.Type == vtRecord) {
            // A whole record from another record variable.
            if (GETTOKEN() != kpx::ExVariable) {
                ERROR(7, "");
                return;
            }
            TKplRef S = GETVARREF();
            if (S.Type != vtRecord || !S.Addr || !R.Addr) {
                ERROR(7, "");
                return;
            }
            std::memmove(R.Addr, S.Addr, std::min(R.Size, S.Size));
        } else ERROR(7, "");
        break;
    }
    case kpx::StProcDef: {
        uint16_t Id = GETWORD();
        char Result = static_cast<char>(GETTOKEN());
        uint8_t N = GETTOKEN();
        auto P = std::make_unique<VARDATAREC>();
        P->Id = Id;
        P->IsProc = true;
        P->Type = Result == 0 ? uint8_t(vtNone) : CHAR2VARTYPE(Result);
        for (uint8_t i = 0; i < N && !ErrorCode; ++i) P->Params += static_cast<char>(GETTOKEN());
        for (uint8_t i = 0; i < N && !ErrorCode; ++i) P->ParamIds.push_back(GETWORD());
        bool Valid = N <= 12 && (Result == 0 || P->Type != vtNone) && P->Type != vtRecord &&
                     P->Type != vtFile;
        for (char L : P->Params)
            if (L != '*' && CHAR2VARTYPE(L) == vtNone) Valid = false;
        if (ErrorCode) return;
        if (!Valid) {
            ERROR(5, "");
            return;
        }
        P->CodePos = Position;
        Vars.push_back(std::move(P));
        SkipBlock(*this);
        break;
    }
    case kpx::StCall: EXECUTEPROCEDURE(nullptr); break;
    case kpx::StFor: {
        TKplRef R = GETVARREF();
        double From = EVALNUMBER(), To = EVALNUMBER();
        bool Down = GETTOKEN() != 0;
        if (ErrorCode) return;
        if (!KPLISNUMBER(R.Type)) {
            ERROR(7, "");
            return;
        }
        int32_t Body = Position;
        int64_t I = ToInt64(From), Last = ToInt64(To);
        bool Run = Down ? I >= Last : I <= Last;
        while (Run && !Stopped()) {
            WRITENUM(R, double(I));
            Position = Body;
            EXECUTEBLOCK(Vars.size());
            if (BreakFlag) {
                BreakFlag = 0;
                break;
            }
            ContinueFlag = 0;
            if (StatementBudget > 0 && --StatementBudget == 0) ExitFlag = 1;
            if (I == Last) break;
            I += Down ? -1 : 1;
        }
        Position = Body;
        SkipBlock(*this);
        break;
    }
    case kpx::StIf: {
        bool C = EVALBOOLEAN();
        if (ErrorCode) return;
        if (C) EXECUTEBLOCK(Vars.size());
        else SkipBlock(*this);
        if (Stopped() || BreakFlag || ContinueFlag) return;
        if (GETTOKEN() != 0) {
            if (C) SkipBlock(*this);
            else EXECUTEBLOCK(Vars.size());
        }
        break;
    }
    case kpx::StWhile: {
        int32_t Cond = Position;
        for (;;) {
            Position = Cond;
            bool C = EVALBOOLEAN();
            int32_t Body = Position;
            if (ErrorCode) return;
            if (!C || Stopped()) {
                SkipBlock(*this);
                break;
            }
            EXECUTEBLOCK(Vars.size());
            if (BreakFlag || Stopped()) {
                BreakFlag = 0;
                Position = Body;
                SkipBlock(*this);
                break;
            }
            ContinueFlag = 0;
            if (StatementBudget > 0 && --StatementBudget == 0) ExitFlag = 1;
        }
        break;
    }
    case kpx::StRepeat: {
        // The statement's length comes first, so a break can step past the
        // condition without evaluating it.
        uint16_t Len = GETWORD();
        int32_t End = Position + Len;
        int32_t Body = Position;
        for (;;) {
            Position = Body;
            EXECUTEBLOCK(Vars.size());
            bool Broke = BreakFlag != 0;
            BreakFlag = ContinueFlag = 0;
            if (Broke || Stopped()) break;
            if (EVALBOOLEAN() || Stopped()) break;
            if (StatementBudget > 0 && --StatementBudget == 0) ExitFlag = 1;
        }
        Position = End;
        break;
    }
    case kpx::StExit:
        if (GETTOKEN() != 0) HaltFlag = 1;
        ExitFlag = 1;
        break;
    case kpx::StLeave:
        ExitFlag = 1;
        LeaveFlag = 1;
        break;
    case kpx::StBreak: BreakFlag = 1; break;
    case kpx::StContinue: ContinueFlag = 1; break;
    case kpx::StCase: {
        bool Text = GETTOKEN() != 0;
        double N = 0;
        std::string S;
        if (Text) S = EVALSTRING();
        else N = EVALNUMBER();
        uint8_t Cases = GETTOKEN();
        bool Done = false;
        for (uint8_t c = 0; c < Cases && !ErrorCode; ++c) {
            uint8_t Labels = GETTOKEN();
            bool Match = false;
            for (uint8_t l = 0; l < Labels && !ErrorCode; ++l) {
                if (Text) {
                    std::string Lo = EVALSTRING(), Hi = EVALSTRING();
                    Match = Match || (Lo <= S && S <= Hi);
                } else {
                    double Lo = EVALNUMBER(), Hi = EVALNUMBER();
                    Match = Match || (Lo <= N && N <= Hi);
                }
            }
            if (ErrorCode) return;
            if (Match && !Done) {
                EXECUTEBLOCK(Vars.size());
                Done = true;
                if (Stopped() || BreakFlag || ContinueFlag) return;
            } else SkipBlock(*this);
        }
        if (ErrorCode) return;
        if (GETTOKEN() != 0) {
            if (Done) SkipBlock(*this);
            else EXECUTEBLOCK(Vars.size());
        }
        break;
    }
    case kpx::StUses:
        for (;;) {
            uint8_t G = GETTOKEN();
            if (ErrorCode) return;
            if (G < 1 || G > 6) {
                ERROR(7, "");
                return;
            }
            INITPROCEDURES(G);
            if (AtEnd() || Code[static_cast<std::size_t>(Position)] != kpx::UsesSeparator) break;
            GETTOKEN();
        }
        break;
    default: ERROR(4, "EB " + STRI2S(Token)); break;
    }
}
