// A session's terminal layer on the terminal it runs in, for the system
// tests: it loads the configuration and the default theme of a BBS root,
// plays a caller with a known account, and runs the steps given on the
// command line, writing each result as a line to the result file.
//
//   io_driver ROOT RESULTS [options] STEP...
//   options: ansi=0|1  utf8=0|1  datetype=N  namefmt=N
//   steps:   text:T          OUTFULL of T
//            file:NAME       OUTFILE with paging and abort
//            input:W:M:MODE:DEFAULT    GETINPUT; "input=" and the text
//            range:KEYS:LOW:HIGH       ONEKEYRANGE; "range=" key "," value
//            yn:DEFAULT:QUESTION       GETYN; "yn=" 0 or 1
//            key             GETKEY; "key=" the code
//            wait            a key (ends a test's screen check)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

std::vector<std::string> Split(const std::string& Text, std::size_t Parts) {
    std::vector<std::string> r;
    std::size_t start = 0;
    while (r.size() + 1 < Parts) {
        const std::size_t c = Text.find(':', start);
        if (c == std::string::npos) break;
        r.push_back(Text.substr(start, c - start));
        start = c + 1;
    }
    r.push_back(Text.substr(start));
    return r;
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: io_driver ROOT RESULTS [options] STEP...\n");
        return 2;
    }
    const std::string results = argv[2];
    if (!DIRCHANGE(argv[1]) || GETBASECONFIGURATION(false, BBSCFG, false) != 0) return 3;
    DIRCHANGE(BBSCFG.SystemPath.str());
    FILEERASE(results);

    CONSOLE = new TOutput(true);
    KEYBOARD = new TInput();
    SESSION = new TBBSCore();
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    io.SETTERMINALSIZE(CONSOLE->ScreenWidth, CONSOLE->ScreenHeight);
    s.NodeNum = 1;
    s.LocalMode = 1;
    s.TempPath = BBSCFG.SystemPath.str() + "temp1/";
    DIRCREATE(s.TempPath);
    if (s.LOADTHEMEDATA(BBSCFG.DefaultTheme.str(), true) != 0) return 4;
    RECUSER& u = s.User->ThisUser;
    u.Handle = "Anna";
    u.RealName = "Anna Berg";
    u.DateType = 1;

    int i = 3;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || a.find(':') < eq) break;
        const std::string key = a.substr(0, eq);
        const int value = static_cast<int>(STRS2I(a.substr(eq + 1)));
        if (key == "ansi") {
            io.Graphics = static_cast<uint8_t>(value);
            CONSOLE->NoPositioning = value ? 0 : 1;
        } else if (key == "utf8") {
            io.UseUTF8 = static_cast<uint8_t>(value);
            CONSOLE->UTF8Output = static_cast<uint8_t>(value);
        } else if (key == "datetype") {
            u.DateType = static_cast<uint8_t>(value);
        } else if (key == "namefmt") {
            BBSCFG.UserNameFormat = static_cast<uint8_t>(value);
        }
    }
    io.AllowArrow = io.Graphics;

    for (; i < argc && !s.ShutDown; ++i) {
        const std::string step = argv[i];
        const std::string verb = step.substr(0, step.find(':'));
        std::string line;
        if (verb == "text") {
            io.OUTFULL(Split(step, 2)[1]);
        } else if (verb == "file") {
            io.OUTFILE(Split(step, 2)[1], true, 0, false, true, true);
        } else if (verb == "input") {
            const auto p = Split(step, 5);
            if (p.size() < 5) return 5;
            line = "input=" + io.GETINPUT(static_cast<uint8_t>(STRS2I(p[1])),
                                          static_cast<uint8_t>(STRS2I(p[2])),
                                          static_cast<uint8_t>(STRS2I(p[3])), p[4]);
        } else if (verb == "range") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            const uint8_t k = io.ONEKEYRANGE(p[1], static_cast<int32_t>(STRS2I(p[2])),
                                             static_cast<int32_t>(STRS2I(p[3])));
            line = "range=" + STRI2S(k) + "," + STRI2S(io.RangeValue);
        } else if (verb == "yn") {
            const auto p = Split(step, 3);
            if (p.size() < 3) return 5;
            line = std::string("yn=") + (io.GETYN(p[2], p[1] == "1") ? "1" : "0");
        } else if (verb == "key") {
            line = "key=" + STRI2S(io.GETKEY());
        } else if (verb == "wait") {
            io.GETKEY();
        }
        io.BUFFLUSH();
        if (!line.empty()) APPENDTEXT(results, line);
    }
    APPENDTEXT(results, "done");
    io.BUFFLUSH();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int code = Run(argc, argv);
    delete SESSION;
    SESSION = nullptr;
    delete KEYBOARD;
    KEYBOARD = nullptr;
    delete CONSOLE;
    CONSOLE = nullptr;
    return code;
}
