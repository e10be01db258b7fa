// bench-links: filebase
// ZMODEM sending speed: our sender to rz against sz to rz, both over a
// socketpair, with a file of 100 MB (or the size in MB given). Prints both
// rates, their ratio (goal: at least 1.0), the processor time of each
// sender, and the peak resident memory of
// our sender after a file a tenth of the size and after the whole size
// (it must not grow with the file). Figures only, not a test.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "filebase/M_PROT_ZMODEM.h"
#include "foundation/Lib_Socket.h"

namespace fs = std::filesystem;

namespace {

double cpuOf(const rusage& R) {
    return double(R.ru_utime.tv_sec + R.ru_stime.tv_sec) + double(R.ru_utime.tv_usec + R.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return cpuOf(ru);
}

// Seconds of the last run and the processor seconds its sender used.
struct Timing {
    double Secs = -1;
    double Cpu = 0;
};

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void makeFile(const std::string& Path, long Bytes) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    std::vector<uint64_t> buf(1 << 17);
    uint64_t x = 88172645463325252ull;
    for (long done = 0; done < Bytes;) {
        for (auto& w : buf) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        long n = std::min<long>(Bytes - done, long(buf.size() * 8));
        std::fwrite(buf.data(), 1, size_t(n), f);
        done += n;
    }
    std::fclose(f);
}

// Starts a program with the socket as its standard input and output.
pid_t spawn(int Fd, const std::string& Dir, const std::vector<std::string>& Args) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(Dir.c_str()) != 0) _exit(127);
    dup2(Fd, 0);
    dup2(Fd, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool sameSize(const std::string& A, const std::string& B) {
    std::error_code ec;
    return fs::file_size(A, ec) == fs::file_size(B, ec);
}

// Our sender in this process (standard input and output moved onto the
// socket for the time of the transfer) to rz: seconds, or -1 on failure.
Timing ours(const std::string& File, const std::string& Out, bool Use8K) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
    pid_t rz = spawn(sv[1], Out, {"rz", "-q"});
    close(sv[1]);
    double cpu0 = selfCpu();
    int in = dup(0), out = dup(1);
    dup2(sv[0], 0);
    dup2(sv[0], 1);
    close(sv[0]);
    double t0 = now();
    uint16_t status;
    {
        TSocketSTDIO sock(65536, 65536);
        ZMODEMPROTOCOL z(&sock, Use8K);
        uint8_t* list = nullptr;
        z.MAKEFILELIST(list, FILELISTSIZE);
        z.ADDFILETOLIST(list, File);
        z.SETFILELIST(list);
        z.PROTOCOLTRANSMIT();
        status = z.ProtocolStatus;
        z.DISPOSEFILELIST(list, FILELISTSIZE);
    }
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    int ws = 0;
    waitpid(rz, &ws, 0);
    double secs = now() - t0;
    bool ok = status == 0 && sameSize(File, Out + "/" + fs::path(File).filename().string());
    return {ok ? secs : -1, selfCpu() - cpu0};
}

Timing theirs(const std::string& File, const std::string& Out, bool Use8K) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
    double t0 = now();
    std::vector<std::string> sz = {"sz", "-q"};
    if (Use8K) sz.push_back("-8");
    sz.push_back(File);
    pid_t rz = spawn(sv[1], Out, {"rz", "-q"});
    pid_t s = spawn(sv[0], fs::path(File).parent_path().string(), sz);
    close(sv[0]);
    close(sv[1]);
    int ws = 0;
    rusage ru{};
    wait4(s, &ws, 0, &ru);
    waitpid(rz, &ws, 0);
    double secs = now() - t0;
    bool ok = sameSize(File, Out + "/" + fs::path(File).filename().string());
    return {ok ? secs : -1, cpuOf(ru)};
}

long peakKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    long mb = argc > 1 ? std::atol(argv[1]) : 100;
    std::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/kvx-bench-zmodem-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    std::string dir = tmpl;
    std::string big = dir + "/big.bin", small = dir + "/small.bin";
    makeFile(small, mb * 1024 * 1024 / 10);
    makeFile(big, mb * 1024 * 1024);
    auto fresh = [&](const std::string& Name) {
        std::string d = dir + "/" + Name;
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    };
    long before = peakKiB();
    ours(small, fresh("o1"), true);
    long afterSmall = peakKiB();
    std::printf("ZMODEM sending %ld MB over a socketpair to rz (best of 3, taken in turns)\n", mb);
    for (bool use8k : {false, true}) {
        Timing a, b;
        bool failed = false;
        for (int round = 0; round < 3 && !failed; ++round) {
            Timing x = ours(big, fresh("o"), use8k);
            Timing y = theirs(big, fresh("t"), use8k);
            failed = x.Secs <= 0 || y.Secs <= 0;
            if (a.Secs < 0 || x.Secs < a.Secs) a = x;
            if (b.Secs < 0 || y.Secs < b.Secs) b = y;
        }
        if (failed) {
            std::printf("  %s: a transfer failed\n", use8k ? "8K" : "1K");
            continue;
        }
        double bytes = double(mb) * 1024 * 1024;
        std::printf("  %s subpackets: ours %.1f MB/s, sz %.1f MB/s, ratio %.2f (goal >= 1.0); "
                    "sender CPU ours %.2f s, sz %.2f s\n",
                    use8k ? "8K" : "1K", bytes / a.Secs / 1e6, bytes / b.Secs / 1e6, b.Secs / a.Secs, a.Cpu, b.Cpu);
    }
    std::printf("  peak resident memory: %ld KiB before, %ld KiB after %ld MB, %ld KiB after %ld MB\n",
                before, afterSmall, mb / 10, peakKiB(), mb);
    fs::remove_all(dir);
    return 0;
}
