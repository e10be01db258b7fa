// theme.ini texts and display files from anywhere: loading never leaves a
// value outside its range, a saved theme loads back the same, and SAUCE
// reading never runs past the record.
// fuzz-links: data foundation

#include "data/BBS_DATABASE.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder is made on the first call and shared by every later input of the process. The
// returned path ends in a slash, so callers append names directly.
std::string Scratch() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/kelvox-fuzz-theme-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        std::string d = std::string(tmpl) + "/";
        // A lambda passed to atexit can capture nothing, so the path has to be static. It is built
        // before the handler is registered, so it is destroyed only after the handler has run.
        static std::string remove = tmpl;
        std::atexit([] { std::filesystem::remove_all(remove); });
        ::mkdir((d + "t").c_str(), 0700);
        ::mkdir((d + "copy").c_str(), 0700);
        return d;
    }();
    return dir;
}

// Truncating keeps the tail of a longer earlier input out of this one. The temporary stream closes
// at the end of the statement, so the bytes are in the file before it is read back.
void Write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Fail(int line) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
// A macro, so that __LINE__ is the line of the failed check and not one inside Fail.
#define Check(ok) ((ok) ? (void)0 : Fail(__LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = Scratch();
    BBSCFG.ThemePath = dir;
    Write(dir + "t/theme.ini", data, size);

    RECTHEME t;
    // Loading has to succeed for any bytes: bad text may cost a value but not the theme.
    Check(GETTHEME("t", t));
    Check(t.Order >= 1 && t.Order <= 65000);
    Check(t.ColorMode <= 2 && t.FontMode <= 8);
    Check(static_cast<uint8_t>(t.FieldChar) >= 32 && static_cast<uint8_t>(t.FieldChar) <= 254);
    Check(t.RightAttr >= 1 && t.LeftAttr >= 1);
    for (uint8_t c : t.Colors) Check(c >= 1);
    for (const RECTHEMEBOX& b : t.Box) Check(b.FrameType >= 1 && b.FrameType <= 8 && b.HeadType <= 2);

    ::unlink((dir + "copy/theme.ini").c_str());
    Check(SAVETHEME("copy", t));
    RECTHEME back;
    Check(GETTHEME("copy", back));
    // The fields made from the folder name differ; the rest must not.
    std::memcpy(&back.FileName, &t.FileName, sizeof t.FileName);
    std::memcpy(&back.TextPath, &t.TextPath, sizeof t.TextPath);
    std::memcpy(&back.MenuPath, &t.MenuPath, sizeof t.MenuPath);
    std::memcpy(&back.ScriptPath, &t.ScriptPath, sizeof t.ScriptPath);
    // The comparison is by byte over the whole record, so a field that saving drops or loading
    // changes shows up here.
    Check(std::memcmp(&back, &t, sizeof t) == 0);

    RECSAUCEINFO info;
    const bool found = READSAUCEINFO(dir + "t/theme.ini", info);
    // The record is the last 128 bytes: with 130 bytes of input, the mark must stand at offset 2.
    // Both a missed record and a falsely found one fail.
    Check(found == (size >= 128 && std::memcmp(data + size - 128, "SAUCE", 5) == 0));
    if (found && info.DataType != 0 && info.DataType != 1 && info.DataType != 6)
        Check(info.Width == 0 && info.Lines == 0);
    return 0;
}
