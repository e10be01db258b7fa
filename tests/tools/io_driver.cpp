// A session's terminal layer on the terminal it runs in, for the system
// tests: it loads the configuration and the default theme of a BBS root,
// plays a caller with a known account, and runs the steps given on the
// command line, writing each result as a line to the result file.
//
//   io_driver ROOT RESULTS [options] STEP...
//   options: ansi=0|1  utf8=0|1  datetype=N  namefmt=N  quotewin=0|1  security=N
//   steps:   text:T          OUTFULL of T
//            file:NAME       OUTFILE with paging and abort
//            input:W:M:MODE:DEFAULT    GETINPUT; "input=" and the text
//            range:KEYS:LOW:HIGH       ONEKEYRANGE; "range=" key "," value
//            yn:DEFAULT:QUESTION       GETYN; "yn=" 0 or 1
//            key             GETKEY; "key=" the code
//            wait            a key (ends a test's screen check)
#include <cstdio>
#include <string>

#include "tests/tools/driver_session.h"

namespace {

using driver::Split;

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: io_driver ROOT RESULTS [options] STEP...\n");
        return 2;
    }
    const std::string results = argv[2];
    if (const int code = driver::Open(argv[1], results)) return code;
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    int i = 3;
    driver::Options(argc, argv, i);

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
    driver::Close();
    return code;
}
