// Strings from callers, menus and scripts: token strings, search patterns,
// pipe codes, option texts and date texts must never crash or hang.
// fuzz-links: foundation

#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    // Three parts split at the first two NUL bytes: text, find, replacement.
    std::string rest = in;
    const std::string text = STRWORDFIRST(rest, '\0');
    const std::string find = STRWORDFIRST(rest, '\0');
    const std::string repl = rest;

    (void)GETTOKENRESULT(text);
    (void)PATTERNSEARCH(text, find);

    const std::string replaced = STRREPLACE(text, find, repl);
    if (!find.empty() && repl.size() < find.size() &&
        replaced.find(find) != std::string::npos)
        std::abort();  // a shrinking replacement leaves no occurrence
    if (find.empty() && replaced != text) std::abort();

    const std::string pipe = STRSTRIPPIPE(text);
    const std::string font = STRSTRIPPIPEFONT(text);
    if (pipe.size() > text.size() || font.size() > text.size()) std::abort();
    (void)STRSTRIPMCI(text);
    (void)STRMCILEN(text);

    const char sep = find.empty() ? ' ' : find[0];
    const int words = STRWORDCOUNT(text, sep);
    for (int n = 0; n <= words + 1 && n < 300; ++n) {
        (void)STRWORDGET(n, text, sep);
        int pos = STRWORDPOS(n, text, sep);
        if (pos < 1 || pos > int(text.size()) + 1) std::abort();
    }

    std::string line = text, wrapped;
    int cut = STRWRAP(line, wrapped, int(repl.size() % 100));
    if (cut != 0 && line.size() + 1 + wrapped.size() != text.size())
        std::abort();

    std::string options = text, value;
    const std::string key = find.substr(0, 8);
    if (!key.empty()) {
        (void)PULLOPTION(options, key, value, "");
        if (PULLOPTION(options, key)) std::abort();  // all were taken out
    }

    (void)DATESTR2DT(text);
    (void)DATESTR2JULIAN(text);
    (void)DATEVALID(text);
    (void)STRS2I(text);
    (void)STRH2I(text);
    return 0;
}
