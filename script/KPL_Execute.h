#pragma once
// KPL_Execute: runs compiled KPL scripts (.kpx).
//
// EXECUTEKPL is the one entry: it makes a TInterpEngine for the run, which
// finds and loads the file, checks its header, registers the built-in
// procedures and variables, runs the main block and frees everything again.
// Nothing of a script outlives its run. The byte code is ours:
// docs/kpl-bytecode.md.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Runs the script named by the first word of Script with the rest as its
// parameters; Owner is null or the session. 0: nothing ran; 1: loaded but
// refused, or ran; 2: ran and its last menu command changed the menu.
uint8_t EXECUTEKPL(void* Owner, const std::string& Script, bool Switch);

// Value types (TIDENTTYPES), numbered as the signature letters map them.
enum : uint8_t {
    vtNone = 0, vtString = 1, vtChar = 2, vtByte = 3, vtShort = 4, vtWord = 5,
    vtInteger = 6, vtLong = 7, vtCardinal = 8, vtReal = 9, vtBool = 10,
    vtFile = 11, vtRecord = 12,
};

uint8_t CHAR2VARTYPE(char Letter);
uint16_t GETVARSIZE(uint8_t Type);
bool KPLISNUMBER(uint8_t Type);

// One field of a record variable.
struct TKplField {
    uint8_t Type = 0;
    uint32_t Offset = 0;
    uint32_t ElemSize = 0;  // strings: capacity + 1
    uint16_t Count = 0;     // 0: not an array
    int32_t Low = 1;
};

// One entry of the variable table: a procedure or a variable.
struct VARDATAREC {
    uint16_t Id = 0;
    uint8_t Type = 0;           // the value type; a procedure's result type
    bool IsProc = false;
    std::string Params;         // parameter letters, up to 12
    std::vector<uint16_t> ParamIds;
    int32_t CodePos = 0;        // a script procedure's body; 0 for a built-in
    uint32_t DataSize = 0;
    uint32_t ElemSize = 0;      // strings: capacity + 1
    uint8_t* Data = nullptr;
    bool OwnsData = false;
    bool IsArray = false;
    uint16_t Count = 0;
    int32_t Low = 1;            // an array's first index
    std::vector<TKplField> Fields;  // records
    std::vector<uint8_t> Store;     // the data when the entry owns it
    // A string variable onto a session string (not a length-prefixed field).
    std::string* Bound = nullptr;
    // While a procedure with a result runs: where the result is kept.
    std::vector<uint8_t> ResultStore;
};

// An element a variable reference selects.
struct TKplRef {
    VARDATAREC* Var = nullptr;
    uint8_t* Addr = nullptr;
    uint8_t Type = 0;
    uint32_t Size = 0;          // strings: capacity + 1
    const std::vector<TKplField>* Fields = nullptr;  // a whole record
};

// A value as the expressions and the argument slots carry it.
struct TKplValue {
    uint8_t Type = vtNone;
    double Num = 0;
    std::string Str;
    bool Bool = false;
    bool Given = true;  // false: a class call on a wrong handle handed back nothing
};

// One argument of a call.
struct TKplArg {
    TKplValue Value;   // value arguments
    TKplRef Ref;       // by-reference arguments
};

class TKplObject;

class TInterpEngine {
public:
    explicit TInterpEngine(void* Owner);  // CREATE
    ~TInterpEngine();                     // DESTROY
    TInterpEngine(const TInterpEngine&) = delete;
    TInterpEngine& operator=(const TInterpEngine&) = delete;

    uint8_t EXECUTE(const std::string& Command);
    void ERROR(uint8_t Code, const std::string& Text);
    std::string GETERRORMSG() const;

    // Runs the script's code already in Code from offset 13 (the tests and
    // the fuzz target load files themselves). MaxStatements > 0 raises the
    // stop flag after that many statements; KeepVariables leaves the main
    // block's variables in the table for a test to read.
    void RUNLOADED(int64_t MaxStatements = 0, bool KeepVariables = false);

    void* Owner;
    std::vector<uint8_t> Code;
    int32_t Position = 0;
    int32_t DataSize = 0;
    std::string ErrorText;
    uint8_t ErrorCode = 0;
    uint16_t NextId = 0;
    std::vector<std::unique_ptr<VARDATAREC>> Vars;
    struct TClassSlot {
        std::unique_ptr<TKplObject> Object;
        uint8_t Kind = 0;  // 1 BOX, 2 INPUT, 3 IMAGE, 4 FILE
    };
    std::array<TClassSlot, 50> Classes;
    uint8_t CurToken = 0;
    uint16_t CurWord = 0;
    int32_t FileResult = 0;
    int16_t DirResult = 0;
    uint8_t MenuOutcome = 0;
    std::array<uint16_t, 7> GroupStart{};  // table index of each group's first variable
    uint16_t DirVarStart = 0;
    std::string Params;
    std::string ScriptPath;
    uint8_t ExitFlag = 0;   // the stop flag: exit, halt and leave set it
    uint8_t HaltFlag = 0;
    uint8_t LeaveFlag = 0;
    uint8_t BreakFlag = 0;
    uint8_t ContinueFlag = 0;
    uint8_t NoResult = 0;   // a call of the expression being evaluated handed back nothing
    int Depth = 0;
    int64_t StatementBudget = 0;  // 0: no limit
    // The statement limit of EXECUTE's run (0: none), for a caller that
    // runs scripts it cannot trust to end, as the fuzz target does.
    int64_t StatementLimit = 0;
    std::array<uint8_t, 4> Saved{};

    // The variables of the built-in table that are engine fields.
    uint8_t ParamsVar[256] = {};
    uint8_t PathVar[256] = {};
    uint8_t DirName[256] = {};
    int32_t DirSize = 0;
    int32_t DirTime = 0;
    int32_t DirAttr = 0;
    // The directory search: the entries of a folder matching a mask.
    struct TDirSearch {
        std::vector<std::string> Names;
        std::string Folder;
        uint16_t Attr = 0;
        std::size_t Next = 0;
    };
    std::unique_ptr<TDirSearch> Dir;

    // Files that file variables name: a variable holds an index here.
    struct TOpenFile {
        int Fd = -1;
        std::string Name;
        uint8_t Mode = 2;
    };
    std::vector<TOpenFile> Files;

    // The byte reader, checked against the data size: a read past the end
    // is error 1 and gives 0.
    uint8_t GETTOKEN();
    uint16_t GETWORD();
    void STEPBACK();
    bool AtEnd() const { return Position >= DataSize; }
    bool Stopped() const;

    // Blocks, statements, expressions (KPL_Interp.cpp).
    void EXECUTEBLOCK(size_t ScopeBase);
    void EXECUTESTATEMENT(uint8_t Token);
    double EVALNUMBER();
    std::string EVALSTRING();
    bool EVALBOOLEAN();
    TKplRef GETVARREF();
    VARDATAREC* FINDVAR(uint16_t Id);
    void FREEVARS(size_t Base);
    double READNUM(const TKplRef& R) const;
    void WRITENUM(const TKplRef& R, double V);
    std::string READSTR(const TKplRef& R) const;
    void WRITESTR(const TKplRef& R, const std::string& S);
    bool READBOOL(const TKplRef& R) const;
    void WRITEBOOL(const TKplRef& R, bool V);
    void ASSIGNVALUE(const TKplRef& R, const TKplValue& V);

    // Registration (KPL_Procs.cpp).
    VARDATAREC* ADDPROC(const std::string& Params, char Result);
    VARDATAREC* ADDPOINTER(uint8_t Type, uint32_t Size, void* Address);
    VARDATAREC* ADDSTRINGBOUND(uint8_t Capacity, std::string* Text);
    VARDATAREC* ADDOWN(uint8_t Type, uint32_t Size);
    VARDATAREC* ADDARRAY(uint8_t Type, uint32_t ElemSize, uint16_t Count);
    void INITPROCEDURES(uint8_t Group);

    // Calls (KPL_Procs.cpp).
    uint8_t EXECUTEPROCEDURE(TKplValue* Result);
    void CALLBUILTIN(uint16_t Id, std::vector<TKplArg>& Args, TKplValue& Result);

    // Record groups: filled from and written back to the records.
    void LOADUSERVARS(const uint8_t* UserRecord);
    void STOREUSERVARS(uint8_t* UserRecord) const;

    // Class slots.
    int32_t NEWCLASS(const std::string& TypeName);
    void FREECLASS(int32_t Handle);
    TKplObject* CLASSOF(int32_t Handle, uint8_t Kind);
};

// A nested run's error is reported by that run; the caller goes on.
// "KPL " + message + "(" + name + ")" is the error-log line.
std::string KPLERRORLINE(const TInterpEngine& Engine, const std::string& Command);
