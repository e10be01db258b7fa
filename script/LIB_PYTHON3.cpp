/*
 * Opens a Python 3 shared library at run time, fills the engine's function table by symbol name,
 * and converts text between the node's CP437 and Python's Unicode. PYTHONENGINELOAD must report
 * plsReady before the table is used: the string conversion towards Python calls straight through a
 * bound slot. The engine's State is shared by the loader and the symbol lookup, and the first
 * missing symbol turns it to failed and stops further lookups.
 */
#include "script/LIB_PYTHON3.h"

#include <dlfcn.h>

#include <vector>

#include "foundation/m_Charset.h"

// The null entry ends the search loop, so it must stay last.
const char* const PythonLibraryNames[] = {
    "libpython3.13.so.1.0", "libpython3.12.so.1.0", "libpython3.11.so.1.0",
    "libpython3.10.so.1.0", "libpython3.9.so.1.0",  "libpython3.8.so.1.0",
    nullptr,
};

void* PYTHONLIBLOAD(TPythonVersion Version, const std::string& Configured) {
    // Lazy and global: extension modules the script imports resolve their
    // Python symbols against this library.
    constexpr int mode = RTLD_LAZY | RTLD_GLOBAL;
    // A configured name is tried alone and before the version test; if it does not open, the
    // built-in names are not tried.
    if (!Configured.empty()) return ::dlopen(Configured.c_str(), mode);
    if (Version != pvPython3) return nullptr;  // no Python 2 library to bind
    for (const char* const* n = PythonLibraryNames; *n; ++n) {
        if (void* h = ::dlopen(*n, mode)) return h;
    }
    return nullptr;
}

void* LOADAPI(TPythonEngine& Engine, const char* Name) {
    // Stopping after a failure keeps the first missing name in ErrorText, since later lookups
    // return before they could overwrite it.
    if (Engine.State == plsFailed || !Engine.Handle) return nullptr;
    void* f = ::dlsym(Engine.Handle, Name);
    if (!f) {
        Engine.ErrorText = std::string("Error loading ") + Name;
        Engine.State = plsFailed;
    }
    return f;
}

namespace {

// F is deduced from the slot, so the slot's declaration alone decides the signature used; dlsym
// checks only the name.
template <typename F>
void Bind(TPythonEngine& E, F& Slot, const char* Name) {
    Slot = reinterpret_cast<F>(LOADAPI(E, Name));
}

}  // namespace

TPythonLoadState PYTHONENGINELOAD(TPythonVersion Version, TPythonEngine& Engine,
                                  const std::string& Configured) {
    if (Engine.State == plsReady) return Engine.State;
    // Failed until shown otherwise, so the early return below reports failure. When no library
    // opens, ErrorText is not written and Handle stays null.
    Engine.State = plsFailed;
    Engine.Version = Version;
    if (!Engine.Handle) Engine.Handle = PYTHONLIBLOAD(Version, Configured);
    // A configured library may have opened for the other version too; its handle is kept, but
    // nothing is bound.
    if (!Engine.Handle || Version != pvPython3) return Engine.State;
    // Ready has to be set before the first Bind, because LOADAPI refuses every lookup while the
    // state is plsFailed. A missing symbol sets it back, and the remaining slots become null.
    Engine.State = plsReady;
    TPythonEngine& e = Engine;
    Bind(e, e.Py_Initialize, "Py_Initialize");
    Bind(e, e.Py_Finalize, "Py_Finalize");
    Bind(e, e.PyRun_SimpleString, "PyRun_SimpleString");
    Bind(e, e.PyRun_SimpleFileEx, "PyRun_SimpleFileEx");
    Bind(e, e.Py_BuildValue, "Py_BuildValue");
    Bind(e, e.PyImport_AddModule, "PyImport_AddModule");
    Bind(e, e.PyArg_ParseTuple, "PyArg_ParseTuple");
    Bind(e, e.PySys_SetObject, "PySys_SetObject");
    Bind(e, e.PyDict_New, "PyDict_New");
    Bind(e, e.PyDict_SetItem, "PyDict_SetItem");
    Bind(e, e.PyDict_SetItemString, "PyDict_SetItemString");
    Bind(e, e.PyBool_FromLong, "PyBool_FromLong");
    Bind(e, e.PyLong_FromLong, "PyLong_FromLong");
    Bind(e, e.PyList_New, "PyList_New");
    Bind(e, e.PyList_Append, "PyList_Append");
    Bind(e, e.PyUnicode_FromString, "PyUnicode_FromString");
    Bind(e, e.PyModule_Create2, "PyModule_Create2");
    Bind(e, e.PyImport_ImportModule, "PyImport_ImportModule");
    Bind(e, e.PyImport_AppendInittab, "PyImport_AppendInittab");
    Bind(e, e.PyImport_GetModuleDict, "PyImport_GetModuleDict");
    Bind(e, e.PyUnicode_FromWideChar, "PyUnicode_FromWideChar");
    Bind(e, e.Py_InitializeEx, "Py_InitializeEx");
    Bind(e, e.Py_IsInitialized, "Py_IsInitialized");
    Bind(e, e.Py_DecRef, "Py_DecRef");
    Bind(e, e.Py_CompileString, "Py_CompileString");
    Bind(e, e.PyEval_EvalCode, "PyEval_EvalCode");
    Bind(e, e.PyEval_GetBuiltins, "PyEval_GetBuiltins");
    Bind(e, e.PyErr_Occurred, "PyErr_Occurred");
    Bind(e, e.PyErr_ExceptionMatches, "PyErr_ExceptionMatches");
    Bind(e, e.PyErr_Clear, "PyErr_Clear");
    Bind(e, e.PyErr_Print, "PyErr_Print");
    // For a data symbol dlsym gives the variable's address, so this slot must be dereferenced to
    // reach the exception object.
    Bind(e, e.PyExc_SystemExit, "PyExc_SystemExit");
    Bind(e, e.PyExc_TypeError, "PyExc_TypeError");
    Bind(e, e.PyErr_SetString, "PyErr_SetString");
    return Engine.State;
}

void PYTHONENGINEFREE(TPythonEngine& Engine) {
    // The handle stays open for the process (see the header); a ready
    // engine is bound again by nobody, so its state stays too.
    (void)Engine;
}

namespace {

// The code point of one CP437 character, from its UTF-8 form.
uint32_t CodePoint(uint8_t Ch) {
    // CP437 characters all lie below U+10000, so three bytes are the longest form. For example E2
    // 94 80 gives 0x2000 + 0x500 + 0 = 0x2500.
    const std::string_view u = CP437_TO_UTF8_VIEW(Ch);
    const auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(u[i])); };
    if (u.size() == 1) return b(0);
    if (u.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

}  // namespace

PyObject* PYFROMSTRING(TPythonEngine& Engine, const std::string& Text) {
    std::vector<wchar_t> wide;
    wide.reserve(Text.size() + 1);
    // The unsigned loop variable keeps bytes from 128 up as 128 to 255 instead of negative values.
    for (unsigned char c : Text) wide.push_back(static_cast<wchar_t>(CodePoint(c)));
    wide.push_back(0);
    // The length leaves out the closing zero. The caller owns the new reference and releases it
    // with PY_DECREF.
    return Engine.PyUnicode_FromWideChar(wide.data(), static_cast<Py_ssize_t>(Text.size()));
}

std::string PYTOSTRING(const char* Utf8) {
    std::string out;
    if (!Utf8) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(Utf8);
    while (*p) {
        uint32_t cp = *p;
        int extra = 0;
        // The lead byte is tested from the highest range down, and its mask keeps only the payload
        // bits. C3 A9 starts as 3 with one byte to follow, then becomes (3 << 6) | 0x29 = 0xE9.
        if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
        else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
        else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
        else if (cp >= 0x80) cp = 0xFFFD;  // a stray continuation byte
        ++p;
        // Python hands us well-formed UTF-8; a sequence cut short is one
        // unknown character.
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminating zero fails this test too, so a cut sequence never reads past the
            // end. p stays on the offending byte, which the outer loop then decodes as a new
            // character.
            if ((*p & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
        }
        out += static_cast<char>(UNICODE_TO_CP437(cp));
    }
    return out;
}

void PY_DECREF(TPythonEngine& Engine, PyObject* Object) {
    // The slot test makes this a no-op on an engine that was never bound.
    if (Object && Engine.Py_DecRef) Engine.Py_DecRef(Object);
}
