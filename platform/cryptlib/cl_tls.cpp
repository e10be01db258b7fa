// TLS client sessions over OpenSSL 3.
//
// The SSL object talks to two memory BIOs and this file moves the bytes
// between them and the caller's socket with non-blocking send/recv, so the
// descriptor's own flags (the caller's business) are never changed and every
// wait has a deadline.
//
// The server must prove the host name given as CRYPT_SESSINFO_SERVER_NAME
// with a certificate that chains to the system trust store or to the extra
// CA file/folder options.

#include "platform/cryptlib/cl_internal.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace kcl {
namespace {

// Pops entries oldest first until OpenSSL's per-thread error queue is empty, so two entries come
// back as "first; second" and a later call does not see them again. An empty queue gives an empty
// string.
std::string opensslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

bool isIpAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

int protoVersion(int v) {
    switch (v) {
    case 0: return SSL3_VERSION;
    case 1: return TLS1_VERSION;
    case 2: return TLS1_1_VERSION;
    case 3: return TLS1_2_VERSION;
    case 4: return TLS1_3_VERSION;
    default: return 0;
    }
}

// activate() runs the hand-shake and sets Active, which push() and pop() require. Outgoing bytes
// go from the SSL object to NetOut, then Pending, then the socket; incoming bytes go from the
// socket to NetIn, where the SSL object reads them.
class TlsSession final : public Session {
public:
    // Only frees memory. No close notice is sent from here, so shutdown() has to come first if the
    // server is to get one.
    ~TlsSession() override { release(); }

    int type() const override { return CRYPT_SESSION_TLS; }

    int activate() override {
        if (Socket < 0) return fail(CRYPT_ERROR_NOTINITED, "No network socket set");
        if (ServerName.empty())
            return fail(CRYPT_ERROR_NOTINITED, "No server name set: the certificate cannot be checked");
        ERR_clear_error();
        Ctx = SSL_CTX_new(TLS_client_method());
        if (!Ctx) return fail(CRYPT_ERROR_MEMORY, "Cannot create TLS context: " + opensslErrors());
        // A negative MinVersion leaves the library's own minimum in force; 3, for example, makes
        // TLS 1.2 the lowest version offered.
        if (MinVersion >= 0) SSL_CTX_set_min_proto_version(Ctx, protoVersion(MinVersion));
        SSL_CTX_set_verify(Ctx, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(Ctx) != 1)
            return fail(CRYPT_ERROR_OPEN, "Cannot load the system trust store: " + opensslErrors());
        // These CAs are added to the system store, not used in its place. Either argument may be
        // null, but OpenSSL refuses the call when both are, hence the outer test.
        if (!Opt.CaFile.empty() || !Opt.CaPath.empty()) {
            const char* file = Opt.CaFile.empty() ? nullptr : Opt.CaFile.c_str();
            const char* path = Opt.CaPath.empty() ? nullptr : Opt.CaPath.c_str();
            if (SSL_CTX_load_verify_locations(Ctx, file, path) != 1)
                return fail(CRYPT_ERROR_OPEN, "Cannot load the trusted CA file or folder: " + opensslErrors());
        }
        Ssl = SSL_new(Ctx);
        if (!Ssl) return fail(CRYPT_ERROR_MEMORY, "Cannot create TLS session: " + opensslErrors());
        // An address is matched against the certificate's IP entries, and SNI may carry host names
        // only, so it is not sent for an address.
        if (isIpAddress(ServerName)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl), ServerName.c_str());
        } else {
            SSL_set_tlsext_host_name(Ssl, ServerName.c_str());
            // A wildcard must fill a whole label: "*.example.com" can match, "w*.example.com"
            // cannot.
            SSL_set_hostflags(Ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (SSL_set1_host(Ssl, ServerName.c_str()) != 1)
                return fail(CRYPT_ERROR_PARAM3, "Bad server name " + ServerName);
        }
        NetIn = BIO_new(BIO_s_mem());
        NetOut = BIO_new(BIO_s_mem());
        if (!NetIn || !NetOut) return fail(CRYPT_ERROR_MEMORY, "Out of memory");
        BIO_set_mem_eof_return(NetIn, -1); // empty means "wait", not end of file
        SSL_set_bio(Ssl, NetIn, NetOut);   // the SSL object owns both now
        SSL_set_connect_state(Ssl);

        // One deadline covers the whole hand-shake, however many round trips it takes.
        auto deadline = writeDeadline();
        for (;;) {
            ERR_clear_error();
            int r = SSL_do_handshake(Ssl);
            // Read before sendPending(), because SSL_get_error() depends on the error queue as
            // SSL_do_handshake() left it.
            int err = r == 1 ? SSL_ERROR_NONE : SSL_get_error(Ssl, r);
            // Sends before the result is looked at: the server needs our message before it can
            // answer, the last hand-shake message is still queued when r is 1, and a failure may
            // have queued an alert.
            int rc = sendPending(deadline);
            if (rc != CRYPT_OK) return rc;
            if (r == 1) break;
            if (err == SSL_ERROR_WANT_READ) {
                rc = receive(deadline, true);
                if (rc != CRYPT_OK) return rc;
                continue;
            }
            // A refused certificate also surfaces as a failed hand-shake; asking for the verify
            // result first gives the caller the precise reason.
            long verify = SSL_get_verify_result(Ssl);
            if (verify != X509_V_OK)
                return fail(CRYPT_ERROR_INVALID, std::string("Server certificate refused: ") +
                                                     X509_verify_cert_error_string(verify));
            return fail(CRYPT_ERROR_BADDATA, "TLS hand-shake failed: " + opensslErrors());
        }
        Active = true;
        return CRYPT_OK;
    }

    void shutdown() override {
        if (!Active) return;
        // Cleared first, so a second call does nothing and push() and pop() refuse from here on.
        Active = false;
        ERR_clear_error();
        SSL_shutdown(Ssl);
        // Best effort: the close notice goes out if the socket takes it now.
        sendPending(Clock::now());
    }

    // Encrypts into Pending without touching the socket; the bytes leave with the next flush() or
    // pop().
    int push(const void* data, int length, int* copied) override {
        *copied = 0;
        if (!Active) return fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        // SSL_write() returns 0 for no data, which the test below would take for a failure and end
        // the session.
        if (length == 0) return CRYPT_OK;
        ERR_clear_error();
        int r = SSL_write(Ssl, data, length);
        if (r <= 0) {
            Active = false;
            return fail(CRYPT_ERROR_WRITE, "TLS write failed: " + opensslErrors());
        }
        *copied = r;
        return moveOut();
    }

    int flush() override {
        // Tests Ssl, not Active, so bytes still queued after shutdown(), such as the close notice,
        // can be sent.
        if (!Ssl) return fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        return sendPending(writeDeadline());
    }

    int pop(void* data, int length, int* copied) override {
        *copied = 0;
        if (!Active) return fail(CRYPT_ERROR_NOTINITED, "Session is not active");
        auto deadline = Clock::now() + std::chrono::seconds(Opt.ReadTimeout);
        for (;;) {
            ERR_clear_error();
            // Tried before the socket, since decrypted data may already wait inside the SSL
            // object, where a wait on the socket would not notice it.
            int r = SSL_read(Ssl, data, length);
            if (r > 0) {
                *copied = r;
                // A key update may have queued an answer; send it if we can.
                sendPending(Clock::now());
                return CRYPT_OK;
            }
            int err = SSL_get_error(Ssl, r);
            // The server's close notice gives CRYPT_ERROR_COMPLETE; a connection that ends without
            // one gives CRYPT_ERROR_READ from receive(), so callers can tell a proper end from a
            // cut.
            if (err == SSL_ERROR_ZERO_RETURN) {
                Active = false;
                return fail(CRYPT_ERROR_COMPLETE, "The server closed the session");
            }
            if (err != SSL_ERROR_WANT_READ) {
                Active = false;
                return fail(CRYPT_ERROR_BADDATA, "TLS read failed: " + opensslErrors());
            }
            sendPending(Clock::now());
            int rc = receive(deadline, false);
            // The session stays active, and part of a record already received is kept for the next
            // pop().
            if (rc == CRYPT_ERROR_TIMEOUT) return CRYPT_OK; // nothing arrived: 0 bytes
            if (rc != CRYPT_OK) {
                Active = false;
                return rc;
            }
        }
    }

private:
    SSL_CTX* Ctx = nullptr;
    SSL* Ssl = nullptr;
    BIO* NetIn = nullptr;  // owned by Ssl once attached
    BIO* NetOut = nullptr;
    std::string Pending;   // encrypted bytes not yet taken by the socket

    // The free calls accept null, so this also suits a session that was never activated.
    void release() {
        if (Ssl) {
            SSL_free(Ssl); // frees both BIOs
        } else {
            BIO_free(NetIn);
            BIO_free(NetOut);
        }
        Ssl = nullptr;
        NetIn = NetOut = nullptr;
        SSL_CTX_free(Ctx);
        Ctx = nullptr;
    }

    // Empties NetOut in order: 40000 bytes take reads of 16384, 16384 and 7232, and the next read
    // finds nothing and ends the loop.
    int moveOut() {
        char buf[16384];
        for (;;) {
            int n = BIO_read(NetOut, buf, sizeof buf);
            if (n <= 0) break;
            Pending.append(buf, static_cast<size_t>(n));
        }
        return CRYPT_OK;
    }

    // Sends the queued bytes until the deadline; a deadline in the past
    // sends only what the socket takes at once.
    int sendPending(Clock::time_point deadline) {
        moveOut();
        while (!Pending.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
            // SIGPIPE that could end the process.
            ssize_t n = ::send(Socket, Pending.data(), Pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                // Drops only what the socket took: if 3000 of 5000 bytes go, 2000 stay first in
                // line, also after a timeout.
                Pending.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int w = waitSocket(Socket, false, deadline);
                if (w == 0) return fail(CRYPT_ERROR_TIMEOUT, "Timeout writing to the network");
                if (w > 0) continue;
            }
            // Unlike a timeout, a network error ends the session.
            Active = false;
            return fail(CRYPT_ERROR_WRITE, std::string("Network write failed: ") + std::strerror(errno));
        }
        return CRYPT_OK;
    }

    // Reads what the socket has (waiting until the deadline for the first
    // byte) into the SSL object's input.
    int receive(Clock::time_point deadline, bool handshake) {
        char buf[16384];
        for (;;) {
            ssize_t n = ::recv(Socket, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                BIO_write(NetIn, buf, static_cast<int>(n));
                return CRYPT_OK;
            }
            if (n == 0)
                return fail(CRYPT_ERROR_READ, handshake ? "The server closed the connection during the hand-shake"
                                                        : "The server closed the connection");
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return fail(CRYPT_ERROR_READ, std::string("Network read failed: ") + std::strerror(errno));
            int w = waitSocket(Socket, true, deadline);
            // Outside the hand-shake the bare code is returned without fail(), because pop()
            // treats a quiet line as success with 0 bytes.
            if (w == 0) return handshake ? fail(CRYPT_ERROR_TIMEOUT, "Timeout during the TLS hand-shake")
                                         : CRYPT_ERROR_TIMEOUT;
            if (w < 0) return fail(CRYPT_ERROR_READ, std::string("Network wait failed: ") + std::strerror(errno));
        }
    }
};

} // namespace

std::unique_ptr<Session> newTlsSession() { return std::make_unique<TlsSession>(); }

} // namespace kcl
