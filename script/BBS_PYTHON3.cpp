/*
 * Runs script files in the one interpreter of the process and reports what they write to standard
 * error. EXECUTEPYTHONSCRIPT splits the command, finds the file and loads the library;
 * PYTHONEXECUTE then starts the interpreter if needed, installs the modules, runs the code and
 * cleans up, after which ShowError reports ERRORTEXT. DEPTH picks the entry of LEVELS that holds
 * the parameters, modules and class slots, so a script started by another one works on its own
 * set. A handle is therefore valid only within the run that got it.
 */
#include "script/BBS_PYTHON3.h"

#include <cerrno>
#include <clocale>
#include <cstdio>

#include <array>
#include <memory>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "script/BBS_PYTHON3_Methods.h"
#include "script/LIB_PYTHON3.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"

// The sanitizer build would report the interpreter's own allocations, which
// it keeps until the process ends (the library is never closed), as leaks.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3\n"; }

namespace {

constexpr int MaxLevels = 4;
constexpr int SlotCount = 20;

// Kind 0 marks the slot as free; GETCLASSSLOT tests Kind alone, so Kind and Object have to be set
// and cleared together.
struct TClassSlot {
    uint8_t Kind = 0;
    std::unique_ptr<TScriptObject> Object;
};

struct TRunLevel {
    std::string Params;
    std::array<TClassSlot, SlotCount> Slots;  // slot n at [n - 1]
    PyObject* ErrorModule = nullptr;
    PyObject* BbsModule = nullptr;
    PyObject* OutputModule = nullptr;
};

TPythonEngine ENGINE;
uint16_t DEPTH = 0;
// Entry 0 is never filled; it stands for no running script, so Level() is also valid at depth 0.
std::array<TRunLevel, MaxLevels + 1> LEVELS;  // [1..4]
// What the scripts wrote to standard error, in CP437; empty between runs.
std::string ERRORTEXT;

TRunLevel& Level() { return LEVELS[DEPTH]; }

// kelvox_error.write and .flush. The text is optional so that flush(),
// which Python and scripts call without one, succeeds.
PyObject* ErrorWrite(PyObject*, PyObject* Args) {
    const char* text = nullptr;
    if (!ENGINE.PyArg_ParseTuple(Args, "|s", &text)) return nullptr;
    if (text && *text) {
        const std::string t = PYTOSTRING(text);
        // Python's traceback header is noise to a caller: the lines after
        // it say where the script failed.
        if (t.find("\tTraceback") == std::string::npos &&
            t.rfind("Traceback (most recent call last)", 0) != 0)
            ERRORTEXT += t;
    }
    return ENGINE.Py_BuildValue("");
}

PyMethodDef ErrorMethods[] = {
    {"write", ErrorWrite, PyMethVarArgs, nullptr},
    {"flush", ErrorWrite, PyMethVarArgs, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef ErrorModuleDef = {
    {1, nullptr, nullptr, 0, nullptr}, "kelvox_error", "Kelvox error handler", -1,
    ErrorMethods, nullptr, nullptr, nullptr, nullptr};

PyModuleDef OutputModuleDef = {
    {1, nullptr, nullptr, 0, nullptr}, "kelvox_output", "Kelvox standard output", -1,
    nullptr, nullptr, nullptr, nullptr, nullptr};

// m_methods stays null here; PYTHONEXECUTE sets it before the module is created from the
// definition.
PyModuleDef BbsModuleDef = {
    {1, nullptr, nullptr, 0, nullptr}, "kelvox_bbs", "Kelvox library", -1,
    nullptr, nullptr, nullptr, nullptr, nullptr};

// Entering the module in sys.modules lets a script import it without a file. The dictionary takes
// a reference of its own, so the caller owns the returned one and has to release it.
PyObject* AddModule(PyModuleDef& Def) {
    PyObject* m = ENGINE.PyModule_Create2(&Def, PythonApiVersion);
    if (m) ENGINE.PyDict_SetItemString(ENGINE.PyImport_GetModuleDict(), Def.m_name, m);
    return m;
}

bool ReadWhole(const std::string& Name, std::string& Text, int& Error) {
    std::FILE* f = std::fopen(Name.c_str(), "rb");
    if (!f) {
        Error = errno;
        return false;
    }
    char buf[8192];
    std::size_t n;
    // Reset so that a read error cannot report a number left over from an earlier call; EIO stands
    // in when the stream fails without setting one. On Linux a directory, for instance, opens and
    // fails only at the first read.
    errno = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) Text.append(buf, n);
    Error = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    return Error == 0;
}

// Runs the compiled script in a namespace of its own, so that a nested run
// leaves the outer script's names alone. SystemExit ends the script only.
void RunCode(TPythonEngine& E, const std::string& Code, const std::string& FileName) {
    PyObject* globals = E.PyDict_New();
    if (!globals) return;
    // Names such as print are looked up here. The reference is borrowed, so it is not released,
    // unlike the strings below.
    E.PyDict_SetItemString(globals, "__builtins__", E.PyEval_GetBuiltins());
    PyObject* name = E.PyUnicode_FromString("__main__");
    E.PyDict_SetItemString(globals, "__name__", name);
    PY_DECREF(E, name);
    PyObject* file = PYFROMSTRING(E, FileName);
    E.PyDict_SetItemString(globals, "__file__", file);
    PY_DECREF(E, file);

    PyObject* code = E.Py_CompileString(Code.c_str(), FileName.c_str(), PyFileInput);
    // A syntax error leaves code null with the exception set, so it is handled like one raised
    // while running. One dictionary serves as globals and locals, which lets functions see the
    // script's top-level names.
    PyObject* result = code ? E.PyEval_EvalCode(code, globals, globals) : nullptr;
    if (!result && E.PyErr_Occurred()) {
        // SystemExit has to be caught before PyErr_Print, which would end the whole process on it.
        if (E.PyErr_ExceptionMatches(*E.PyExc_SystemExit)) {
            E.PyErr_Clear();
        } else {
            // Prints through sys.stderr, so the text arrives in ERRORTEXT by way of ErrorWrite;
            // the fallback keeps a failure visible when nothing was collected.
            E.PyErr_Print();
            if (ERRORTEXT.empty()) ERRORTEXT = "Python execution exception";
        }
    }
    PY_DECREF(E, result);
    PY_DECREF(E, code);
    PY_DECREF(E, globals);
}

void PYTHONEXECUTE(TPythonEngine& E, const std::string& FileName, const std::string& Params) {
    if (DEPTH >= MaxLevels) return;
    ++DEPTH;
    TRunLevel& level = Level();
    level.Params = Params;
    for (auto& s : level.Slots) {
        s.Kind = 0;
        s.Object.reset();
    }
    level.ErrorModule = level.BbsModule = level.OutputModule = nullptr;
    E.ErrorText.clear();

    if (!E.Py_IsInitialized()) {
        // Python sets the C locale to the user's; the node's text handling
        // expects its own.
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        E.Py_InitializeEx(0);  // the node keeps its own signal handling
        // Restored from a copy, because a later setlocale call may overwrite the string that the
        // query returned.
        std::setlocale(LC_ALL, locale.c_str());
    }
    BbsModuleDef.m_methods = PYTHONBBSMETHODS();
    OutputModuleDef.m_methods = PYTHONOUTPUTMETHODS();
    level.ErrorModule = AddModule(ErrorModuleDef);
    level.BbsModule = AddModule(BbsModuleDef);
    level.OutputModule = AddModule(OutputModuleDef);
    if (level.ErrorModule) E.PySys_SetObject("stderr", level.ErrorModule);
    if (level.OutputModule) E.PySys_SetObject("stdout", level.OutputModule);

    std::string code;
    int error = 0;
    if (!ReadWhole(FileName, code, error))
        ERRORTEXT = "Cannot open script file: " + STRI2S(error);
    else
        RunCode(E, code, FileName);

    // Has to come before --DEPTH, or the outer script's slots would be freed instead of this
    // run's.
    DISPOSECLASSSTACK();
    PY_DECREF(E, level.ErrorModule);
    PY_DECREF(E, level.BbsModule);
    PY_DECREF(E, level.OutputModule);
    level.ErrorModule = level.BbsModule = level.OutputModule = nullptr;
    --DEPTH;
    // Only the outermost run ends the interpreter; a nested one leaves it to the script that
    // started it.
    if (DEPTH == 0) {
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        E.Py_Finalize();
        std::setlocale(LC_ALL, locale.c_str());
    } else if (Level().ErrorModule) {
        // The outer script's errors go to its own collector again.
        E.PySys_SetObject("stderr", Level().ErrorModule);
        if (Level().OutputModule) E.PySys_SetObject("stdout", Level().OutputModule);
    }
}

void ShowError(const std::string& Name) {
    TBBSCore* s = SESSION;
    std::string line = ERRORTEXT;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    if (s) s->LOGERROR("PYTHON " + Name + " " + STRSTRIPB(line, ' '));
    if (s && s->IO) {
        TBBSIO& io = *s->IO;
        io.OUTFULLLN("|CR|12PYTHON ERROR (" + Name + ")|07");
        // The text as Python wrote it, line by line so that a caller's
        // terminal starts each at the left.
        std::size_t at = 0;
        // For "a\r\nb" the first round ends at 2, prints "a" without its carriage return and goes
        // on at 3; the second finds no line feed, prints "b" and sets at to 5, past the size of 4.
        while (at < ERRORTEXT.size()) {
            std::size_t end = ERRORTEXT.find('\n', at);
            if (end == std::string::npos) end = ERRORTEXT.size();
            std::string part = ERRORTEXT.substr(at, end - at);
            if (!part.empty() && part.back() == '\r') part.pop_back();
            io.OUTRAWLN(part);
            at = end + 1;
        }
        io.OUTFULL("Press a key|PN");
    }
    ERRORTEXT.clear();
}

}  // namespace

uint16_t PYTHONDEPTH() { return DEPTH; }

const std::string& PYTHONPARAMS() { return Level().Params; }

TPythonEngine& PYTHONENGINE() { return ENGINE; }

std::string FINDPYTHONSCRIPT(const std::string& Name) {
    if (Name.find('/') != std::string::npos || !SESSION) return Name;
    const RECTHEME& t = SESSION->Theme;
    const std::string own = t.ScriptPath.str() + Name;
    if (FILEEXIST(own)) return own;
    if (!t.ScriptFallback.str().empty()) {
        const std::string fb = BBSCFG.ThemePath.str() + t.ScriptFallback.str() + "/scripts/" + Name;
        if (FILEEXIST(fb)) return fb;
    }
    // Not checked for existence here; EXECUTEPYTHONSCRIPT tests whatever name comes back.
    if (t.DefScript) return BBSCFG.ThemePath.str() + BBSCFG.DefaultTheme.str() + "/scripts/" + Name;
    return Name;
}

void EXECUTEPYTHONSCRIPT(bool Python3, const std::string& Script) {
    const std::string cmd = STRSTRIPL(Script, ' ');
    // With "news 5 all" the name becomes "news.kpy" and the parameters "5 all".
    const std::size_t sp = cmd.find(' ');
    std::string name = STRSTRIPR(cmd.substr(0, sp), ' ');
    const std::string params =
        sp == std::string::npos ? std::string() : STRSTRIPL(cmd.substr(sp + 1), ' ');
    if (name.empty()) return;
    if (name.find('.') == std::string::npos) name += ".kpy";
    const std::string file = FINDPYTHONSCRIPT(name);
    if (!FILEEXIST(file)) return;

    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    const std::string configured =
        Python3 ? BBSCFG.Python3Library.str() : BBSCFG.Python2Library.str();
    if (!Python3 ||
        PYTHONENGINELOAD(pvPython3, ENGINE, configured) != plsReady) {
        if (io) io->OUTFULL("|CR|12Cannot initialize Python, press a key|PN");
        return;
    }
    PYTHONEXECUTE(ENGINE, file, params);
    if (!ERRORTEXT.empty()) ShowError(name);
    PYTHONENGINEFREE(ENGINE);
}

int32_t GETCLASSSLOT(uint8_t Kind, TScriptObject* Object) {
    // Takes ownership at once, so a refused object is freed on return and the caller must not
    // touch it after -1.
    std::unique_ptr<TScriptObject> owned(Object);
    if (DEPTH == 0) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        TClassSlot& s = Level().Slots[i];
        if (s.Kind == 0) {
            s.Kind = Kind;
            s.Object = std::move(owned);
            return i + 1;
        }
    }
    return -1;
}

// Kind 0 is refused because it would match a free slot; the range tests come first to guard the
// array access.
bool VALIDATECLASS(int32_t Slot, uint8_t Kind) {
    return DEPTH > 0 && Slot >= 1 && Slot <= SlotCount && Level().Slots[Slot - 1].Kind == Kind &&
           Kind != 0;
}

TScriptObject* CLASSOBJECT(int32_t Slot, uint8_t Kind) {
    return VALIDATECLASS(Slot, Kind) ? Level().Slots[Slot - 1].Object.get() : nullptr;
}

void FREECLASSSLOT(int32_t Slot, int32_t Kind) {
    if (DEPTH == 0 || Slot < 1 || Slot > SlotCount) return;
    TClassSlot& s = Level().Slots[Slot - 1];
    if (s.Kind == 0 || (Kind != -1 && s.Kind != Kind)) return;
    s.Object.reset();  // a message base closes in its destructor
    // The number can now be handed out again, so an old handle may come to mean a newer object of
    // the same kind.
    s.Kind = 0;
}

void DISPOSECLASSSTACK() {
    for (int slot = SlotCount; slot >= 1; --slot) FREECLASSSLOT(slot, -1);
}
