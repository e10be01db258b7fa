// SSH client sessions over libssh: password log-in, then a shell on a
// pseudo-terminal, whose bytes are the session's data.
//
// The server's host key is checked against an OpenSSH known_hosts file
// (CRYPT_OPTION_SSH_KNOWNHOSTS): a host seen for the first time is recorded,
// a host whose key changed is refused.

#include "platform/cryptlib/cl_internal.h"

#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kcl {

// The two calls belong in pairs around all other use of libssh; cryptInit() and cryptEnd() make
// them.
void sshLibraryInit() { ssh_init(); }
void sshLibraryEnd() { ssh_finalize(); }

namespace {

// Terminal asked for on the server; the BBS caller's screen is ANSI.
constexpr const char* TermType = "ansi";
constexpr int TermCols = 80;
constexpr int TermRows = 24;

// Gives the remote address as text and the port in host byte order. It fails for a socket that is
// not connected and for families other than IPv4 and IPv6, such as a Unix socket.
bool peerOf(int fd, std::string& address, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

// activate() takes the caller's connected socket through key check, log-in and shell, and only
// then sets Active. push() collects bytes in Pending and flush() sends them; pop() reads straight
// from the channel. A lost connection or the server's close clears Active, after which only
// release() is left to do.
class SshSession final : public Session {
public:
    ~SshSession() override { release(); }

    int type() const override { return CRYPT_SESSION_SSH; }

    int activate() override {
        if (Socket < 0) return fail(CRYPT_ERROR_NOTINITED, "No network socket set");
        if (User.empty() || Password.empty())
            return fail(CRYPT_ERROR_NOTINITED, "User name and password are required");
        if (Opt.KnownHosts.empty())
            return fail(CRYPT_ERROR_NOTINITED, "No known-hosts file set: the host key cannot be checked");
        std::string peer;
        int port = 22;
        if (!peerOf(Socket, peer, port)) return fail(CRYPT_ERROR_PARAM3, "The network socket is not connected");
        // The connection already exists, so this name is not used to reach the server. It is the
        // name under which the host key is looked up and recorded: with another ServerName the
        // same server counts as a new host.
        std::string host = ServerName.empty() ? peer : ServerName;

        S = ssh_new();
        if (!S) return fail(CRYPT_ERROR_MEMORY, "Cannot create SSH session");
        // libssh closes the descriptor it is given; it gets its own copy so
        // the caller's socket stays the caller's.
        int own = fcntl(Socket, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return fail(CRYPT_ERROR_FAILED, std::string("Cannot use the socket: ") + std::strerror(errno));
        socket_t fd = own;
        ssh_options_set(S, SSH_OPTIONS_FD, &fd);
        bool no = false;
        int quiet = SSH_LOG_NOLOG;
        // In seconds, with the same fallback as writeDeadline(): a setting of 0 gives 30, not an
        // endless wait.
        long timeout = Opt.WriteTimeout > 0 ? Opt.WriteTimeout : 30;
        unsigned int uport = static_cast<unsigned int>(port);
        ssh_options_set(S, SSH_OPTIONS_PROCESS_CONFIG, &no); // no ~/.ssh/config surprises
        ssh_options_set(S, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
        ssh_options_set(S, SSH_OPTIONS_HOST, host.c_str());
        ssh_options_set(S, SSH_OPTIONS_PORT, &uport);
        ssh_options_set(S, SSH_OPTIONS_USER, User.c_str());
        ssh_options_set(S, SSH_OPTIONS_TIMEOUT, &timeout);
        ssh_options_set(S, SSH_OPTIONS_KNOWNHOSTS, Opt.KnownHosts.c_str());
        // libssh would otherwise also consult the system-wide known-hosts file; this way the
        // configured file alone decides.
        ssh_options_set(S, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, Opt.KnownHosts.c_str());

        if (ssh_connect(S) != SSH_OK) return fail(CRYPT_ERROR_READ, std::string("SSH connect failed: ") + ssh_get_error(S));

        // Must come before logIn(), so that the password is not sent to a host whose key was
        // refused.
        int rc = checkHostKey(host, port);
        if (rc != CRYPT_OK) return rc;
        rc = logIn();
        if (rc != CRYPT_OK) return rc;

        Ch = ssh_channel_new(S);
        if (!Ch || ssh_channel_open_session(Ch) != SSH_OK)
            return fail(CRYPT_ERROR_FAILED, std::string("Cannot open SSH channel: ") + ssh_get_error(S));
        // The terminal has to be requested before the shell, which is started on it.
        if (ssh_channel_request_pty_size(Ch, TermType, TermCols, TermRows) != SSH_OK)
            return fail(CRYPT_ERROR_FAILED, std::string("Terminal request refused: ") + ssh_get_error(S));
        if (ssh_channel_request_shell(Ch) != SSH_OK)
            return fail(CRYPT_ERROR_FAILED, std::string("Shell request refused: ") + ssh_get_error(S));
        // Set after the last step, since push(), flush() and pop() take it as proof that Ch is
        // usable.
        Active = true;
        return CRYPT_OK;
    }

    // Does not send what is still in Pending; a caller that wants those bytes delivered flushes
    // first. Calling it again, or after the server closed the session, does nothing.
    void shutdown() override {
        if (!Active) return;
        Active = false;
        if (Ch && ssh_channel_is_open(Ch)) {
            ssh_channel_send_eof(Ch);
            ssh_channel_close(Ch);
        }
        ssh_disconnect(S); // frees the channel too
        // The pointer would dangle after the disconnect. S stays valid until release().
        Ch = nullptr;
    }

    int push(const void* data, int length, int* copied) override {
        *copied = 0;
        if (!Active) return fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        // Nothing touches the network here, so the whole length is always taken and a lost
        // connection shows only in flush() or pop().
        Pending.append(static_cast<const char*>(data), static_cast<size_t>(length));
        *copied = length;
        return CRYPT_OK;
    }

    // Repeats until everything is written. If 1000 bytes are pending and libssh takes 600, the
    // first 600 are erased and the next round offers the other 400.
    int flush() override {
        // With nothing left to send, flushing an inactive session succeeds; unsent bytes make it
        // an error.
        if (!Active) return Pending.empty() ? CRYPT_OK : fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        while (!Pending.empty()) {
            int n = ssh_channel_write(Ch, Pending.data(), static_cast<uint32_t>(Pending.size()));
            if (n == SSH_ERROR) {
                Active = false;
                return fail(CRYPT_ERROR_WRITE, std::string("SSH write failed: ") + ssh_get_error(S));
            }
            // Not a broken connection: the session stays active and the unsent rest stays in
            // Pending for the next flush().
            if (n <= 0) return fail(CRYPT_ERROR_TIMEOUT, "Timeout writing to the network");
            Pending.erase(0, static_cast<size_t>(n));
        }
        return CRYPT_OK;
    }

    int pop(void* data, int length, int* copied) override {
        *copied = 0;
        if (!Active) return fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        // The option is in seconds and libssh wants milliseconds, so 5 becomes 5000. Zero takes
        // the other branch and returns at once with what is there.
        int n = Opt.ReadTimeout > 0
                    ? ssh_channel_read_timeout(Ch, data, static_cast<uint32_t>(length), 0, Opt.ReadTimeout * 1000)
                    : ssh_channel_read_nonblocking(Ch, data, static_cast<uint32_t>(length), 0);
        if (n == 0) // a pty merges the streams; read the other for completeness
            n = ssh_channel_read_nonblocking(Ch, data, static_cast<uint32_t>(length), 1);
        if (n > 0) {
            *copied = n;
            return CRYPT_OK;
        }
        // SSH_ERROR and SSH_EOF are both negative but differ: the first is a failure, the second
        // an orderly end.
        if (n == SSH_ERROR) {
            Active = false;
            return fail(CRYPT_ERROR_READ, std::string("SSH read failed: ") + ssh_get_error(S));
        }
        // Tested only after a read that gave nothing, so data that arrived before the close is
        // delivered first. The later calls then report an inactive session.
        if (n == SSH_EOF || ssh_channel_is_eof(Ch) || !ssh_channel_is_open(Ch)) {
            Active = false;
            return fail(CRYPT_ERROR_COMPLETE, "The server closed the session");
        }
        // No data in time is a success with copied at 0. Callers must not take zero bytes for the
        // end, which is CRYPT_ERROR_COMPLETE.
        return CRYPT_OK;
    }

private:
    ssh_session S = nullptr;
    ssh_channel Ch = nullptr;
    // Bytes accepted by push() and not yet taken by libssh, in sending order.
    std::string Pending;

    void release() {
        Ch = nullptr;
        if (S) ssh_free(S); // frees the channel and closes our copy of the descriptor
        S = nullptr;
    }

    int checkHostKey(const std::string& host, int port) {
        // For messages only, written as known_hosts files do: port 22 gives the bare host, port
        // 2222 gives "[host]:2222".
        std::string where = port == 22 ? host : "[" + host + "]:" + std::to_string(port);
        switch (ssh_session_is_known_server(S)) {
        case SSH_KNOWN_HOSTS_OK:
            return CRYPT_OK;
        case SSH_KNOWN_HOSTS_UNKNOWN:
        // Here the file itself does not exist yet; in the case above it exists but has no entry
        // for the host. Both count as first contact.
        case SSH_KNOWN_HOSTS_NOT_FOUND:
            // First contact: trust and remember. Failing to remember would
            // leave the next contact unchecked, so it is an error.
            if (ssh_session_update_known_hosts(S) != SSH_OK)
                return fail(CRYPT_ERROR_WRITE, "Cannot record the host key of " + where + " in " + Opt.KnownHosts +
                                                   ": " + ssh_get_error(S));
            return CRYPT_OK;
        case SSH_KNOWN_HOSTS_CHANGED:
        // The host is on record with a key of another type. Accepting it would let a different key
        // pass as a first contact, so it is refused like a changed one.
        case SSH_KNOWN_HOSTS_OTHER:
            return fail(CRYPT_ERROR_INVALID, "The host key of " + where + " does not match the one recorded in " +
                                                 Opt.KnownHosts);
        default:
            return fail(CRYPT_ERROR_INVALID, std::string("Cannot check the host key: ") + ssh_get_error(S));
        }
    }

    // Password log-in; a server that only offers keyboard-interactive gets
    // the password as the answer to its hidden prompts.
    int logIn() {
        // This request is what makes the server name its methods; ssh_userauth_list() has no
        // answer before it. A server that asks for no proof at all lets the user in here.
        int rc = ssh_userauth_none(S, nullptr);
        if (rc == SSH_AUTH_SUCCESS) return CRYPT_OK;
        if (rc == SSH_AUTH_ERROR) return fail(CRYPT_ERROR_READ, std::string("SSH log-in failed: ") + ssh_get_error(S));
        int methods = ssh_userauth_list(S, nullptr);
        if (methods & SSH_AUTH_METHOD_PASSWORD) {
            rc = ssh_userauth_password(S, nullptr, Password.c_str());
        } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
            rc = ssh_userauth_kbdint(S, nullptr, nullptr);
            // SSH_AUTH_INFO means the server has sent prompts. It may ask several times, and the
            // limit of 8 rounds keeps a server that never decides from holding the call for ever.
            for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
                int prompts = ssh_userauth_kbdint_getnprompts(S);
                for (int i = 0; i < prompts; ++i) {
                    char echo = 0;
                    ssh_userauth_kbdint_getprompt(S, static_cast<unsigned>(i), &echo);
                    // A prompt whose input may be shown on screen is taken to ask for the user
                    // name, so the password goes only to hidden ones.
                    ssh_userauth_kbdint_setanswer(S, static_cast<unsigned>(i),
                                                  echo ? User.c_str() : Password.c_str());
                }
                // Sends the answers of this round and fetches the verdict or the next prompts.
                rc = ssh_userauth_kbdint(S, nullptr, nullptr);
            }
        } else {
            return fail(CRYPT_ERROR_NOTAVAIL, "The server offers no password log-in");
        }
        if (rc == SSH_AUTH_SUCCESS) return CRYPT_OK;
        if (rc == SSH_AUTH_ERROR) return fail(CRYPT_ERROR_READ, std::string("SSH log-in failed: ") + ssh_get_error(S));
        // Also reached when the server wants a further method after this one, or still has prompts
        // after the last round.
        return fail(CRYPT_ERROR_WRONGKEY, "User name or password refused");
    }
};

} // namespace

std::unique_ptr<Session> newSshSession() { return std::make_unique<SshSession>(); }

} // namespace kcl
