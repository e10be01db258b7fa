// The Python library binding against the machine's own libraries: which
// names are opened, what a library without Python's functions reports, and
// the text conversion from Python's UTF-8 to CP437.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/LIB_PYTHON3.h"

TEST(PythonLibLoad, ConfiguredNameIsTheOnlyOneTried) {
    // A name that does not open gives nothing, although libpython3.11 is
    // installed and would open by the built-in names.
    EXPECT_EQ(PYTHONLIBLOAD(pvPython3, "libpython3.11-missing.so"), nullptr);
    EXPECT_NE(PYTHONLIBLOAD(pvPython3, ""), nullptr);
    // No Python 2 library is bound, configured or not.
    EXPECT_EQ(PYTHONLIBLOAD(pvPython2, ""), nullptr);
}

TEST(PythonLibLoad, NamesAreLinuxNamesNewestFirst) {
    std::vector<std::string> names;
    for (const char* const* n = PythonLibraryNames; *n; ++n) names.emplace_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "libpython3.13.so.1.0", "libpython3.12.so.1.0", "libpython3.11.so.1.0",
                         "libpython3.10.so.1.0", "libpython3.9.so.1.0", "libpython3.8.so.1.0"}));
}

TEST(PythonEngineLoad, ReadyWithTheSystemLibrary) {
    TPythonEngine e;
    EXPECT_EQ(PYTHONENGINELOAD(pvPython3, e, ""), plsReady);
    EXPECT_TRUE(e.ErrorText.empty());
    EXPECT_NE(e.Py_DecRef, nullptr);
    EXPECT_NE(e.PyExc_SystemExit, nullptr);
    // A ready engine stays so, and keeps its library after a run.
    PYTHONENGINEFREE(e);
    EXPECT_NE(e.Handle, nullptr);
    EXPECT_EQ(PYTHONENGINELOAD(pvPython3, e, ""), plsReady);
}

TEST(PythonEngineLoad, LibraryWithoutPythonNamesTheFirstMissingFunction) {
    TPythonEngine e;
    EXPECT_EQ(PYTHONENGINELOAD(pvPython3, e, "libc.so.6"), plsFailed);
    EXPECT_EQ(e.ErrorText, "Error loading Py_Initialize");
    EXPECT_EQ(e.Py_Finalize, nullptr);  // nothing looked up after the first miss
    EXPECT_EQ(LOADAPI(e, "malloc"), nullptr);
}

TEST(PythonEngineLoad, NothingOpensNothingBinds) {
    TPythonEngine e;
    EXPECT_EQ(PYTHONENGINELOAD(pvPython3, e, "/nonexistent/libpython3.so"), plsFailed);
    EXPECT_EQ(e.Handle, nullptr);
    EXPECT_EQ(PYTHONENGINELOAD(pvPython2, e, ""), plsFailed);
}

TEST(PythonText, Utf8BecomesCp437) {
    const struct {
        const char* utf8;
        std::string cp437;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xc3\xa9", "caf\x82"},                  // é
        {"\xe2\x96\x91\xe2\x96\x88", "\xb0\xdb"},    // ░█
        {"\xe2\x82\xac", "?"},                       // € is not in CP437
        {"a\xf0\x9f\x98\x80" "b", "a?b"},           // a four-byte character
        {"\xc3", "?"},                               // a sequence cut short
        {"\xc3" "a", "?a"},
        {"\xa9x", "?x"},                             // a stray continuation byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PYTOSTRING(c.utf8), c.cp437) << c.utf8;
    EXPECT_EQ(PYTOSTRING(nullptr), "");
}
