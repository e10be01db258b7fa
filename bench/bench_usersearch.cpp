// bench-links: data
//
// SEARCHFORUSER for the last account of a 100,000-user users.dat, against
// one plain sequential read of the same file; both with the file in the
// page cache. Prints the best of several runs of each and their ratio.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"

namespace {

constexpr int32_t Users = 100000;
constexpr int Runs = 7;
constexpr std::size_t PlainBlock = 65536;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The number is padded to six digits, so the names all have the same length: 42 gives "Caller
// Number 000042" and 100000 just fills the width. MakeUsers stores these names and main searches
// for one, so both must build them here.
std::string NameOf(int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Caller Number %06d", n);
    return buf;
}

// Returns false when the file cannot be opened or CLOSESTREAM reports failure. main checks the
// finished file's size as well, through the byte count of each plain read.
bool MakeUsers(const std::string& file) {
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, file, 65536, sizeof(RECUSER), 4, fmRWExclusive, 0, FilePermPrivate)) return false;
    RECUSER u;
    for (int32_t n = 1; n <= Users; ++n) {
        // The same record is used for all users, so the defaults go in first and the fields that
        // differ per user after them.
        RESETUSERDEFAULTS(u);
        u.PermIdx = n;
        u.RealName = NameOf(n);
        u.Handle = "Handle " + std::to_string(n);
        fb->WRITERECORD(&u);
    }
    return fb->CLOSESTREAM();
}

// One pass over the file with read(2), as cat or cp would make it.
int64_t PlainRead(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Static, so the allocation happens once, in the warm-up call that main makes before it starts
    // the clock.
    static std::vector<char> buf(PlainBlock);
    // An empty file gives 0, while -1 means the file could not be opened.
    int64_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) total += n;
    ::close(fd);
    return total;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so the name has to be a writable string and
    // is final only after the call.
    std::string dir = (fs::temp_directory_path() / "kvx-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    // The clearing must come before DataPath is set, or it would wipe the path again.
    std::memset(&BBSCFG, 0, sizeof BBSCFG);
    BBSCFG.DataPath = dir + "/";
    const std::string file = dir + "/users.dat";

    int rc = 0;
    if (!MakeUsers(file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        rc = 1;
    } else {
        PlainRead(file);  // into the page cache
        // Higher than any real time, so the first run replaces both.
        double plainBest = 1e300, searchBest = 1e300;
        const std::string last = NameOf(Users);
        for (int r = 0; r < Runs && rc == 0; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            int64_t bytes = PlainRead(file);
            auto t1 = std::chrono::steady_clock::now();
            // This record is constructed after t1 is taken, so its set-up counts towards the
            // search time.
            RECUSER u;
            int32_t rec = 0;
            bool found = SEARCHFORUSER(last, u, rec);
            auto t2 = std::chrono::steady_clock::now();
            // A time counts only if the work was done: the read must have covered 100,000 whole
            // records, and the search must report record 100,000, as records count from 1. The
            // product is taken in 64 bits.
            if (bytes != int64_t(Users) * int64_t(sizeof(RECUSER)) || !found || rec != Users) {
                std::fprintf(stderr, "unexpected result: %lld bytes, found %d, record %d\n",
                             static_cast<long long>(bytes), found, rec);
                rc = 1;
            }
            // The minimum is kept because other activity on the machine can only lengthen a run.
            plainBest = std::min(plainBest, Millis(t1 - t0));
            searchBest = std::min(searchBest, Millis(t2 - t1));
        }
        if (rc == 0) {
            std::printf("users.dat: %d records, %.1f MB (page cache warm)\n", Users,
                        Users * double(sizeof(RECUSER)) / 1e6);
            std::printf("plain sequential read (%zu-byte blocks): %8.2f ms\n", PlainBlock, plainBest);
            std::printf("SEARCHFORUSER, last account:            %8.2f ms\n", searchBest);
            std::printf("ratio: %.2f (goal: at most 2.00)\n", searchBest / plainBest);
        }
    }
    // With an error code a failed removal does not throw, so the exit code still tells how the
    // measurement went.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
