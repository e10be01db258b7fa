#pragma once
// LIB_PYTHON3: the Python library, opened at run time by name and bound
// function by function, so that the node runs without Python installed and
// takes whichever libpython3 the system has. Nothing here includes Python's
// headers: the few structures the bridge hands to the library are declared
// below as the library's stable C interface lays them out.
//
// The library stays loaded for the life of the process once it has opened:
// compiled standard modules (_json, _ssl, _hashlib) stay mapped after
// Py_Finalize and point into it, so closing it would leave the next script
// that imports one calling into freed code. See docs/python.md.

#include <cstdint>
#include <string>
#include <sys/types.h>

struct PyObject;  // opaque: only the library looks inside
using Py_ssize_t = ssize_t;

enum TPythonVersion : uint8_t { pvPython2 = 0, pvPython3 = 1 };
enum TPythonLoadState : uint8_t { plsNone = 0, plsFailed = 1, plsReady = 2 };

// The library's method and module descriptions (Python's methodobject.h and
// moduleobject.h, unchanged since 3.5).
using PyCFunction = PyObject* (*)(PyObject*, PyObject*);
inline constexpr int PyMethVarArgs = 1;
struct PyMethodDef {
    const char* ml_name;
    PyCFunction ml_meth;
    int ml_flags;
    const char* ml_doc;
};
struct PyModuleDefBase {
    Py_ssize_t ob_refcnt;
    void* ob_type;
    PyObject* (*m_init)();
    Py_ssize_t m_index;
    PyObject* m_copy;
};
struct PyModuleDef {
    PyModuleDefBase m_base;
    const char* m_name;
    const char* m_doc;
    Py_ssize_t m_size;
    PyMethodDef* m_methods;
    void* m_slots;
    void* m_traverse;
    void* m_clear;
    void* m_free;
};
inline constexpr int PythonApiVersion = 1013;
inline constexpr int PyFileInput = 257;  // Py_file_input

struct TPythonEngine {
    // Bound functions; null until bound.
    void (*Py_Initialize)() = nullptr;
    void (*Py_Finalize)() = nullptr;
    int (*PyRun_SimpleString)(const char*) = nullptr;
    void* PyRun_SimpleFileEx = nullptr;  // bound for the table; scripts are compiled instead
    PyObject* (*Py_BuildValue)(const char*, ...) = nullptr;
    PyObject* (*PyImport_AddModule)(const char*) = nullptr;
    int (*PyArg_ParseTuple)(PyObject*, const char*, ...) = nullptr;
    int (*PySys_SetObject)(const char*, PyObject*) = nullptr;
    PyObject* (*PyDict_New)() = nullptr;
    int (*PyDict_SetItem)(PyObject*, PyObject*, PyObject*) = nullptr;
    int (*PyDict_SetItemString)(PyObject*, const char*, PyObject*) = nullptr;
    PyObject* (*PyBool_FromLong)(long) = nullptr;
    PyObject* (*PyLong_FromLong)(long) = nullptr;
    PyObject* (*PyList_New)(Py_ssize_t) = nullptr;
    int (*PyList_Append)(PyObject*, PyObject*) = nullptr;
    PyObject* (*PyUnicode_FromString)(const char*) = nullptr;
    PyObject* (*PyModule_Create2)(PyModuleDef*, int) = nullptr;
    PyObject* (*PyImport_ImportModule)(const char*) = nullptr;
    int (*PyImport_AppendInittab)(const char*, PyObject* (*)()) = nullptr;
    PyObject* (*PyImport_GetModuleDict)() = nullptr;
    PyObject* (*PyUnicode_FromWideChar)(const wchar_t*, Py_ssize_t) = nullptr;
    // What a run needs beyond the table: signal handlers left to the node,
    // reference release through the library, and a script run that leaves
    // SystemExit to us rather than ending the process.
    void (*Py_InitializeEx)(int) = nullptr;
    int (*Py_IsInitialized)() = nullptr;
    void (*Py_DecRef)(PyObject*) = nullptr;
    PyObject* (*Py_CompileString)(const char*, const char*, int) = nullptr;
    PyObject* (*PyEval_EvalCode)(PyObject*, PyObject*, PyObject*) = nullptr;
    PyObject* (*PyEval_GetBuiltins)() = nullptr;
    PyObject* (*PyErr_Occurred)() = nullptr;
    int (*PyErr_ExceptionMatches)(PyObject*) = nullptr;
    void (*PyErr_Clear)() = nullptr;
    void (*PyErr_Print)() = nullptr;
    PyObject** PyExc_SystemExit = nullptr;
    PyObject** PyExc_TypeError = nullptr;
    void (*PyErr_SetString)(PyObject*, const char*) = nullptr;

    TPythonVersion Version = pvPython3;
    void* Handle = nullptr;
    TPythonLoadState State = plsNone;
    std::string ErrorText;  // "Error loading " and the first name missing
};

// The Linux names tried, newest first, when no library is configured.
extern const char* const PythonLibraryNames[];

// Opens the library and binds every function; plsReady when all are there.
// A library already open stays in use (its name cannot change in a run).
TPythonLoadState PYTHONENGINELOAD(TPythonVersion Version, TPythonEngine& Engine,
                                  const std::string& Configured);
// The handle of the configured name alone, else of the first Linux name
// that opens; null when none does.
void* PYTHONLIBLOAD(TPythonVersion Version, const std::string& Configured);
// One function by name; null (and the state back to plsFailed) when it is
// missing, and null without looking once the state is plsFailed.
void* LOADAPI(TPythonEngine& Engine, const char* Name);
// Ends a run's use of the engine. The handle is kept (see above).
void PYTHONENGINEFREE(TPythonEngine& Engine);
// A Python string from a CP437 text: every character as its Unicode one.
PyObject* PYFROMSTRING(TPythonEngine& Engine, const std::string& Text);
// A CP437 text from the UTF-8 a Python string gives: "?" for a character
// CP437 lacks.
std::string PYTOSTRING(const char* Utf8);
// Releases one reference through the library; null is left alone.
void PY_DECREF(TPythonEngine& Engine, PyObject* Object);
