// bench-links: filebase
// ZMODEM against lrzsz, both directions, as separate processes on a
// socketpair (the same link for both sides of every comparison):
//   sending:   this program's sender  -> rz   against   sz -> rz
//   receiving: sz -> this program's receiver  against   sz -> rz
// with 1K and 8K subpackets (sz -8 and our 8K sender or receiver), for one
// file of 50 MiB (or the MiB given) and a batch of 20 files of 10 KB.
// Each figure is the median of RUNS runs; ours and lrzsz run as pairs back to
// back (which goes first alternates), and a ratio is the median of the
// pairs' ratios, so a change of the machine's speed between pairs (seen
// here as runs 30% apart) falls out. A run's time goes from the start of the
// receiver to the end of both processes, so it holds both programs'
// start-up, the transfer and the received files' writes.
// Figures only, not a test.
//
//   bench_zmodem [MiB] [runs]
//   bench_zmodem send 1k|8k FILE...     our sender on standard input/output
//   bench_zmodem receive 1k|8k FOLDER   our receiver on standard input/output
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filebase/M_PROT_ZMODEM.h"
#include "foundation/Lib_Socket.h"

namespace fs = std::filesystem;

namespace {

// The role of a child process: one side of one transfer.
int runSide(bool Send, bool Use8K, const std::vector<std::string>& Args) {
    std::signal(SIGPIPE, SIG_IGN);
    TSocketSTDIO sock(65536, 16384);
    ZMODEMPROTOCOL z(&sock, Use8K);
    uint8_t* list = nullptr;
    if (Send) {
        z.MAKEFILELIST(list, FILELISTSIZE);
        for (const auto& f : Args) z.ADDFILETOLIST(list, f);
        z.SETFILELIST(list);
        z.PROTOCOLTRANSMIT();
        z.DISPOSEFILELIST(list, FILELISTSIZE);
    } else {
        z.SETDESTINATIONDIRECTORY(Args.empty() ? "." : Args[0]);
        z.PROTOCOLRECEIVE();
    }
    return z.ProtocolStatus == 0 ? 0 : 1;
}

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void makeFile(const std::string& Path, long Bytes, uint64_t Seed) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (f == nullptr) std::exit(1);
    std::vector<uint64_t> buf(1 << 17);
    uint64_t x = 88172645463325252ull ^ Seed;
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

// Starts a program in Dir with the socket as its standard input and output.
pid_t spawn(int Fd, int Other, const std::string& Dir, const std::vector<std::string>& Args) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    close(Other);
    if (chdir(Dir.c_str()) != 0) _exit(127);
    dup2(Fd, 0);
    dup2(Fd, 1);
    close(Fd);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

struct Run {
    double Secs = -1;  // -1: failed
    long OursKiB = 0;  // peak resident memory of our side, when ours ran
    double SenderCpu = 0, ReceiverCpu = 0;  // processor seconds of each side
};

double cpuOf(const rusage& R) {
    return double(R.ru_utime.tv_sec + R.ru_stime.tv_sec) + double(R.ru_utime.tv_usec + R.ru_stime.tv_usec) / 1e6;
}

std::string Self;

// One transfer: the receiver starts first, then the sender.
Run transfer(const std::vector<std::string>& Receiver, const std::string& ReceiverDir,
             const std::vector<std::string>& Sender, const std::string& SenderDir,
             const std::vector<std::string>& Names, bool OursSends) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
    double t0 = now();
    pid_t r = spawn(sv[1], sv[0], ReceiverDir, Receiver);
    pid_t s = spawn(sv[0], sv[1], SenderDir, Sender);
    close(sv[0]);
    close(sv[1]);
    int ws = 0;
    rusage rs{}, rr{};
    wait4(s, &ws, 0, &rs);
    bool ok = WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    wait4(r, &ws, 0, &rr);
    ok = ok && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    Run out;
    out.Secs = now() - t0;
    out.OursKiB = OursSends ? rs.ru_maxrss : rr.ru_maxrss;
    out.SenderCpu = cpuOf(rs);
    out.ReceiverCpu = cpuOf(rr);
    for (const auto& n : Names) {
        std::error_code ec;
        if (fs::file_size(ReceiverDir + "/" + n, ec) != fs::file_size(SenderDir + "/" + n, ec) || ec) ok = false;
    }
    if (!ok) out.Secs = -1;
    return out;
}

std::string fresh(const std::string& Dir) {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    return Dir;
}

double median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    size_t n = V.size();
    return n == 0 ? -1 : n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

struct Pair {
    double Ours = -1, Theirs = -1;
    double Ratio = -1;  // median of the pairs' theirs/ours (sending) or ours/theirs (receiving)
    long OursKiB = 0;
    double OursCpu = 0, TheirsCpu = 0;  // the compared side's processor seconds
    double PeerCpuOurs = 0, PeerCpuTheirs = 0;  // the lrzsz side's, in our runs and in theirs
};

// RUNS pairs of ours and lrzsz back to back: the medians (-1 after a failure).
Pair compare(const std::string& Work, const std::string& Src, const std::vector<std::string>& Names,
             bool Send, bool Use8K, int Runs) {
    std::vector<std::string> sz = {"sz", "-q"};
    if (Use8K) sz.push_back("-8");
    sz.insert(sz.end(), Names.begin(), Names.end());
    std::vector<std::string> rz = {"rz", "-q"};
    std::vector<std::string> ours = {Self, Send ? "send" : "receive", Use8K ? "8k" : "1k"};
    if (Send) ours.insert(ours.end(), Names.begin(), Names.end());
    else ours.push_back(".");
    std::vector<double> a, b, ratios;
    std::vector<double> mem, cpuA, cpuB, peerA, peerB;
    auto oursRun = [&]() {
        return Send ? transfer(rz, fresh(Work + "/in"), ours, Src, Names, true)
                    : transfer(ours, fresh(Work + "/in"), sz, Src, Names, false);
    };
    auto theirRun = [&]() { return transfer(rz, fresh(Work + "/in"), sz, Src, Names, false); };
    // The processor time of the side being compared, and of lrzsz's side.
    auto comparedCpu = [&](const Run& R) { return Send ? R.SenderCpu : R.ReceiverCpu; };
    auto peerCpu = [&](const Run& R) { return Send ? R.ReceiverCpu : R.SenderCpu; };
    for (int i = 0; i < Runs; ++i) {
        Run x, y;
        if (i % 2 == 0) {
            x = oursRun();
            y = theirRun();
        } else {
            y = theirRun();
            x = oursRun();
        }
        if (x.Secs < 0 || y.Secs < 0) return {};
        a.push_back(x.Secs);
        b.push_back(y.Secs);
        ratios.push_back(Send ? y.Secs / x.Secs : x.Secs / y.Secs);
        mem.push_back(double(x.OursKiB));
        cpuA.push_back(comparedCpu(x));
        cpuB.push_back(comparedCpu(y));
        peerA.push_back(peerCpu(x));
        peerB.push_back(peerCpu(y));
    }
    return {median(a), median(b), median(ratios), long(median(mem)), median(cpuA), median(cpuB),
            median(peerA), median(peerB)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && (std::strcmp(argv[1], "send") == 0 || std::strcmp(argv[1], "receive") == 0))
        return runSide(argv[1][0] == 's', std::strcmp(argv[2], "8k") == 0,
                       std::vector<std::string>(argv + 3, argv + argc));
    long mib = argc > 1 ? std::atol(argv[1]) : 50;
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    Self = fs::read_symlink("/proc/self/exe").string();
    std::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/kvx-bench-zmodem-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    std::string dir = tmpl;
    std::string bigDir = fresh(dir + "/big"), batchDir = fresh(dir + "/batch");
    makeFile(bigDir + "/big.bin", mib * 1024 * 1024, 1);
    std::vector<std::string> batch;
    for (int i = 0; i < 20; ++i) {
        batch.push_back("f" + std::to_string(10 + i) + ".bin");
        makeFile(batchDir + "/" + batch.back(), 10000, uint64_t(i + 2));
    }
    std::printf("ZMODEM against lrzsz: separate processes on a socketpair, the receiver started first;\n"
                "a time runs from the receiver's start to the end of both (start-up, transfer, files written);\n"
                "median of %d runs each, ours and lrzsz as pairs back to back; a ratio is the median of the\n"
                "pairs' ratios. Our receiver pauses 0.5 s before its first\n"
                "ZRINIT only while the line is silent.\n", runs);
    double bytes = double(mib) * 1024 * 1024;
    for (bool send : {true, false}) {
        for (bool use8k : {false, true}) {
            const char* k = use8k ? "8K" : "1K";
            Pair big = compare(dir, bigDir, {"big.bin"}, send, use8k, runs);
            Pair few = compare(dir, batchDir, batch, send, use8k, runs);
            if (send) {
                if (big.Ours < 0) std::printf("  send %s %ld MiB: a transfer failed\n", k, mib);
                else
                    std::printf("  send %s, %ld MiB:  ours->rz %.3f s (%.0f MB/s), sz%s->rz %.3f s (%.0f MB/s), "
                                "ratio sz/ours %.2f (goal >= 1.0);\n      sender CPU ours %.3f s, sz %.3f s; our sender's peak memory %.1f MiB;\n"
                                "      rz's CPU %.3f s with ours, %.3f s with sz (the side near the run's time is the slower)\n",
                                k, mib, big.Ours, bytes / big.Ours / 1e6, use8k ? " -8" : "", big.Theirs,
                                bytes / big.Theirs / 1e6, big.Ratio, big.OursCpu, big.TheirsCpu,
                                double(big.OursKiB) / 1024, big.PeerCpuOurs, big.PeerCpuTheirs);
                if (few.Ours < 0) std::printf("  send %s batch: a transfer failed\n", k);
                else
                    std::printf("  send %s, 20 x 10 KB: ours->rz %.3f s, sz%s->rz %.3f s, ratio sz/ours %.2f\n", k,
                                few.Ours, use8k ? " -8" : "", few.Theirs, few.Ratio);
            } else {
                if (big.Ours < 0) std::printf("  receive %s %ld MiB: a transfer failed\n", k, mib);
                else
                    std::printf("  receive %s, %ld MiB:  sz%s->ours %.3f s, sz%s->rz %.3f s, "
                                "ratio ours/rz %.2f (goal <= 1.2);\n      receiver CPU ours %.3f s, rz %.3f s; our receiver's peak memory %.1f MiB;\n"
                                "      sz's CPU %.3f s with ours, %.3f s with rz\n",
                                k, mib, use8k ? " -8" : "", big.Ours, use8k ? " -8" : "", big.Theirs,
                                big.Ratio, big.OursCpu, big.TheirsCpu, double(big.OursKiB) / 1024,
                                big.PeerCpuOurs, big.PeerCpuTheirs);
                if (few.Ours < 0) std::printf("  receive %s batch: a transfer failed\n", k);
                else
                    std::printf("  receive %s, 20 x 10 KB: sz%s->ours %.3f s, sz%s->rz %.3f s, "
                                "ours - rz %+.3f s (goal <= 0.6: 0.1 s beyond the 0.5 s first pause)\n",
                                k, use8k ? " -8" : "", few.Ours, use8k ? " -8" : "", few.Theirs,
                                few.Ours - few.Theirs);
            }
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return 0;
}
