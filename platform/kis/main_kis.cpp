// kis: the internet server of a Kelvox BBS. Listens on the active telnet
// servers of servers.dat and starts one kelvox node per caller on a
// pseudo-terminal of its own. See docs/kis.md.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "platform/kis/KIS_Server.h"

namespace {

void usage(FILE* to) {
    std::fputs(
        "Usage: kis [options] [BBS root]\n"
        "Serves the active telnet servers of the BBS's servers.dat. The BBS root is\n"
        "the folder given, else the current folder, else $kelvoxbbs.\n"
        "  -d, --daemon        run in the background (log only to kis.log)\n"
        "  --port N, --port=N  the first telnet server listens on port N instead\n"
        "                      (0: any free port; the port is logged)\n"
        "  --node PROGRAM      start PROGRAM for each caller instead of kelvox\n"
        "  -h, --help          this text\n",
        to);
}

// An option with a value, given as "--name=value" or as "--name value"
// (then the value is the next argument, which is used up).
bool optionValue(int argc, char** argv, int& i, const char* Name, std::string& Value) {
    const std::string a = argv[i];
    const std::string name = Name;
    if (a.rfind(name + "=", 0) == 0) {
        Value = a.substr(name.size() + 1);
        return true;
    }
    if (a != name) return false;
    Value = i + 1 < argc ? argv[++i] : "";
    return true;
}

// The kelvox beside our own program: they are built and installed together.
std::string defaultNodeProgram() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "kelvox";
    self[n] = 0;
    return JUSTPATH(self) + "kelvox";
}

bool parsePort(const char* text, int32_t& port) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < 0 || v > 65535) return false;
    port = static_cast<int32_t>(v);
    return true;
}

// Detaches from the terminal; the first process prints the daemon's pid and
// leaves. The pid is also written to PidFile.
void daemonize(const std::string& PidFile) {
    int report[2];
    if (pipe(report) != 0) {
        std::perror("kis: pipe");
        std::exit(1);
    }
    const pid_t first = fork();
    if (first < 0) {
        std::perror("kis: fork");
        std::exit(1);
    }
    if (first > 0) {
        close(report[1]);
        pid_t daemonPid = 0;
        const bool got = read(report[0], &daemonPid, sizeof daemonPid) == static_cast<ssize_t>(sizeof daemonPid);
        if (!got) {
            std::fputs("kis: the daemon did not start\n", stderr);
            std::exit(1);
        }
        std::printf("kis: running as a daemon, pid %d\n", static_cast<int>(daemonPid));
        std::exit(0);
    }
    close(report[0]);
    setsid();
    // A second fork: the daemon is no session leader, so no terminal it
    // opens can become its controlling terminal.
    const pid_t second = fork();
    if (second < 0) _exit(1);
    if (second > 0) _exit(0);
    const pid_t self = getpid();
    const std::string text = std::to_string(self) + "\n";
    const int pf = open(PidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (pf >= 0) {
        const bool written = write(pf, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(pf);
        if (!written) unlink(PidFile.c_str());
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    // The first process reports the failure if this write does not arrive.
    const bool reported = write(report[1], &self, sizeof self) == static_cast<ssize_t>(sizeof self);
    close(report[1]);
    if (!reported) _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    TKisOptions options;
    options.NodeProgram = defaultNodeProgram();
    bool daemon = false;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string value;
        if (a == "-d" || a == "--daemon") {
            daemon = true;
        } else if (optionValue(argc, argv, i, "--port", value)) {
            if (!parsePort(value.c_str(), options.PortOverride)) {
                std::fprintf(stderr, "kis: bad port \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (optionValue(argc, argv, i, "--node", value) && !value.empty()) {
            options.NodeProgram = value;
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "kis: unknown option \"%s\"\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (root.empty()) {
            root = a;
        } else {
            usage(stderr);
            return 2;
        }
    }

    // The node program is named from where we were started, not from the root.
    if (char* full = realpath(options.NodeProgram.c_str(), nullptr)) {
        options.NodeProgram = full;
        std::free(full);
    }
    if (!root.empty() && chdir(root.c_str()) != 0) {
        std::fprintf(stderr, "kis: cannot enter %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    BBSCFGSTATUS = GETBASECONFIGURATION(true, BBSCFG, false);
    if (BBSCFGSTATUS == 1) {
        std::fputs("kis: ERROR: Unable to read kelvox.dat\n", stderr);
        return 1;
    }
    if (BBSCFGSTATUS == 2) {
        std::fputs("kis: ERROR: Data files do not match version of Kelvox\n", stderr);
        return 1;
    }
    // Nodes start in the BBS root, where they find kelvox.dat.
    if (!BBSCFGPATH.empty() && chdir(BBSCFGPATH.c_str()) != 0) {
        std::fprintf(stderr, "kis: cannot enter %s: %s\n", BBSCFGPATH.c_str(), std::strerror(errno));
        return 1;
    }
    if (access(options.NodeProgram.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "kis: cannot run %s: %s\n", options.NodeProgram.c_str(), std::strerror(errno));
        return 1;
    }

    options.LogToStdout = !daemon;
    TKisServer server(options);
    std::string error;
    if (!server.Open(error)) {
        std::fprintf(stderr, "kis: %s\n", error.c_str());
        return 1;
    }
    std::string pidFile;
    if (daemon) {
        const std::string logPath = BBSCFG.LogPath.str().empty() ? BBSCFGPATH : BBSCFG.LogPath.str();
        pidFile = DIRSLASH(logPath) + "kis.pid";
        daemonize(pidFile);
    }
    const int code = server.Run();
    if (!pidFile.empty()) unlink(pidFile.c_str());
    return code;
}
