#pragma once
// Helpers of the encryption tests: binding the library from a chosen folder,
// running the openssl and ssh tools, and peers on loopback ports.

#include "foundation/Lib_CryptLib.h"
#include "TestPeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Binds the library the way a program started in `folder` would.
inline void BindCryptLibFrom(const std::string& folder) {
    auto back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    CRYPTLIBUNLOAD();
    CRYPTLIBLOAD();
    std::filesystem::current_path(back);
}

inline std::string BuiltLibFolder() { return std::string(KELVOX_BINARY_DIR) + "/bin"; }

// Runs a shell command; its exit status, with stdout and stderr in *output.
inline int RunCommand(const std::string& cmd, std::string* output = nullptr) {
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = ::pclose(p);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A child process whose stdout and stderr come back through a pipe; killed
// and reaped with the object.
class ChildProcess {
public:
    // With connFd, the child's stdin and stdout are that descriptor (an
    // inetd-style server); its stderr still comes back through the pipe.
    ChildProcess(const std::vector<std::string>& argv, int connFd = -1) {
        // Everything the child needs is ready before fork: the parent may
        // have other threads, so the child must not allocate.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            if (connFd >= 0) {
                ::dup2(connFd, 0);
                ::dup2(connFd, 1);
            } else {
                ::dup2(fds[1], 1);
            }
            ::dup2(fds[1], 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        Out = fds[0];
    }
    ~ChildProcess() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
        if (Out >= 0) ::close(Out);
    }
    // Reads output until `marker` shows up or `ms` pass; what was read so far.
    std::string ReadUntil(const std::string& marker, int ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Text.find(marker) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{Out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[1024];
            ssize_t n = ::read(Out, buf, sizeof buf);
            if (n <= 0) break;
            Text.append(buf, static_cast<size_t>(n));
        }
        return Text;
    }
    // Waits for the child to end by itself; its exit status or -1.
    int Wait(int ms) {
        for (int waited = 0; Pid > 0 && waited < ms; waited += 20) {
            int status = 0;
            if (::waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(20000);
        }
        return -1;
    }

    pid_t Pid = -1;
    int Out = -1;
    std::string Text;
};

// A listening TCP socket on 127.0.0.1 with a port the system picked.
class Listener {
public:
    Listener() {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(Fd); }
    // The next connection, or -1 after ms without one.
    int Accept(int ms) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int Fd = -1;
    uint16_t Port = 0;
};

// OpenSSH's sshd, started per connection in inetd mode on a connection our
// own listener accepted, so the port is one the system picked. The log-in is
// a dedicated account whose password is new for every test and which is
// locked again afterwards; a lock file keeps test processes (of this and
// other work trees) from changing the password under each other.
// StartSshd skips the test without root or sshd: check IsSkipped() and
// HasFatalFailure() after it.
class TestSshd {
public:
    static constexpr const char* Account = "kelvoxssh";

    void StartSshd() {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the test account " << Account << " for sshd";
        if (::access("/usr/sbin/sshd", X_OK) != 0) GTEST_SKIP() << "no /usr/sbin/sshd";
        LockFd = ::open("/tmp/kelvox-sshd-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(LockFd, 0);
        ASSERT_EQ(::flock(LockFd, LOCK_EX), 0);

        std::string out;
        ASSERT_EQ(RunCommand("mkdir -p /run/sshd && chmod 755 /run/sshd"), 0);
        if (RunCommand(std::string("id -u ") + Account) != 0) {
            ASSERT_EQ(RunCommand(std::string("useradd -M -d / -s /bin/sh ") + Account, &out), 0) << out;
        }
        ASSERT_EQ(RunCommand("head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \\n'", &Password), 0);
        ASSERT_EQ(RunCommand("echo " + Quote(std::string(Account) + ":" + Password) + " | chpasswd", &out), 0) << out;

        for (const char* key : {"key_a", "key_b"}) {
            ASSERT_EQ(RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + Quote(Dir.File(key)), &out), 0) << out;
        }
        WriteBytes(Dir.File("sshd_config"),
                   "PidFile none\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                   "PubkeyAuthentication no\nPermitRootLogin no\nAllowUsers " + std::string(Account) +
                   "\nStrictModes no\nAuthorizedKeysFile none\nLogLevel VERBOSE\n");
    }

    // StartSshd, then the built library bound, checking host keys against
    // KnownHosts ("" for none).
    void StartSshdAndLibrary(const std::string& KnownHosts) {
        StartSshd();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        BindCryptLibFrom(BuiltLibFolder());
        ASSERT_TRUE(ISCRYPTLOADED);
        CRYPTSETKNOWNHOSTS(KnownHosts);
    }

    void StopSshdAndLibrary() {
        CRYPTSETKNOWNHOSTS("");
        CRYPTLIBUNLOAD();
        StopSshd();
    }

    // The SHA256 fingerprint recorded for Host in a known-hosts file, and
    // that of one of the server keys, as ssh-keygen prints them.
    std::string KnownFingerprint(const std::string& Host, const std::string& File) {
        std::string found;
        RunCommand("ssh-keygen -l -F " + Quote(Host) + " -f " + Quote(File) + " | grep -o 'SHA256:[^ ]*'", &found);
        return found;
    }
    std::string KeyFingerprint(const std::string& Key) {
        std::string fp;
        RunCommand("ssh-keygen -l -f " + Quote(Dir.File(Key + ".pub")) + " | grep -o 'SHA256:[^ ]*'", &fp);
        return fp;
    }

    void StopSshd() {
        if (Acceptor.joinable()) Acceptor.join();
        Servers.clear();
        if (LockFd >= 0) {
            RunCommand(std::string("usermod -L ") + Account);
            ::close(LockFd);
            LockFd = -1;
        }
    }

    // The next connection to the listener is served by sshd with this key.
    void ServeNextWith(const std::string& key) {
        if (Acceptor.joinable()) Acceptor.join();
        Acceptor = std::thread([this, key] {
            int conn = Port.Accept(10000);
            if (conn < 0) return;
            Servers.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/sbin/sshd", "-i", "-e", "-f", Dir.File("sshd_config"), "-h",
                                         Dir.File(key)},
                conn));
            ::close(conn);
        });
    }

    // What the servers logged so far.
    std::string ServerLog() {
        if (Acceptor.joinable()) Acceptor.join();
        std::string all;
        for (auto& s : Servers) all += s->ReadUntil("\x01", 200);
        return all;
    }

    TempDir Dir{"sshd"};
    Listener Port;
    std::string Password;
    int LockFd = -1;
    std::thread Acceptor;
    std::vector<std::unique_ptr<ChildProcess>> Servers;
};
