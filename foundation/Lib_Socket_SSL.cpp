/*
 * Layers an encryption library session over the TCP socket while keeping the socket interface.
 * CREATECLIENTSESSION hands the connected descriptor to the library and sets Secure, the switch by
 * which reads, writes and read waits choose between the session and the plain TSocket methods.
 * Incoming data is popped already decrypted into InBuf and served from there; outgoing data is
 * pushed and flushed at once. Pushes and pops run under CRYPTLOCK, and a failed write or a dropped
 * session clears Connected.
 */
#include "foundation/Lib_Socket_SSL.h"

#include "foundation/Lib_CryptLib.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int FLUSH_TRIES = 1000;
constexpr int FLUSH_WAIT_MS = 100;

// These codes mean the session is over, so popIntoBuffer clears Connected; after other errors the
// flag stays as it was.
bool isDropCode(int rc) { return rc == CRYPT_ERROR_COMPLETE || rc == CRYPT_ERROR_READ || rc == CRYPT_ERROR_BADDATA; }

} // namespace

TSocketSSL::TSocketSSL(int32_t inSize, int32_t outSize, int32_t clientInSize, int32_t clientOutSize)
    : TSocket(inSize, outSize, clientInSize, clientOutSize) {}

TSocketSSL::~TSocketSSL() {
    destroySession();
    // TSocket's destructor disconnects the TCP connection.
}

void TSocketSSL::destroySession() {
    if (ISCRYPTLOADED && CryptSession != 0) CRYPTLIB.cryptDestroySession(CryptSession);
    // A zero handle turns repeated calls into no-ops, which matters because a restart, a failed
    // start and the destructor all come here.
    CryptSession = 0;
}

bool TSocketSSL::CONNECT(const std::string& host, uint16_t port, uint16_t timeout, TSocketAbortFunction abort) {
    if (!TSocket::CONNECT(host, port, timeout, abort)) return false;
    if (StartOnConnect) return CREATECLIENTSESSION();
    return true;
}

bool TSocketSSL::CREATECLIENTSESSION() {
    Connected = false;
    if (!ISCRYPTLOADED) return false;
    // A second start must not leak the first session.
    destroySession();
    Secure = false;

    const TCryptLibProcs& cl = CRYPTLIB;
    auto failed = [this](int rc, const char* text) {
        LOG(LogOwner, 3, '!', "Error " + std::to_string(rc) + " (" + CRYPTLIBERROR(rc) + ")");
        // DISCONNECT still needs the handle to shut the session down, so destroySession has to
        // come second. When creation itself failed the handle is 0 and both skip the library.
        DISCONNECT();
        destroySession();
        LOG(LogOwner, 3, '!', text);
        return false;
    };
    auto setString = [&](int attribute, const std::string& value) {
        return cl.cryptSetAttributeString(CryptSession, attribute, value.data(), static_cast<int>(value.size()));
    };
    bool tls = SessionType == CRYPT_SESSION_TLS;

    int session = 0;
    int rc = cl.cryptCreateSession(&session, CRYPT_UNUSED, SessionType);
    if (rc != CRYPT_OK) return failed(rc, "Unable to create session");
    CryptSession = session;
    if (tls && (rc = cl.cryptSetAttribute(CryptSession, CRYPT_SESSINFO_VERSION, 3)) != CRYPT_OK)
        return failed(rc, "Unable to set SSL version");
    if (!SessionUser.empty() && !SessionPassword.empty()) {
        setString(CRYPT_SESSINFO_USERNAME, SessionUser);
        setString(CRYPT_SESSINFO_PASSWORD, SessionPassword);
    }
    // The peer has to prove this name (certificate) or is recorded under it
    // (SSH host key); without it the library refuses the session.
    setString(CRYPT_SESSINFO_SERVER_NAME, Host);
    if ((rc = cl.cryptSetAttribute(CryptSession, CRYPT_SESSINFO_NETWORKSOCKET, SocketHandle)) != CRYPT_OK)
        return failed(rc, "Error setting socket");
    if (tls && (rc = cl.cryptSetAttribute(CryptSession, CRYPT_SESSINFO_TLS_MINVERSION, 3)) != CRYPT_OK)
        return failed(rc, "Error setting TLS version");
    // With a read timeout of 0 a pop returns what is there instead of blocking, which the loop in
    // WAITFORDATA relies on to keep its own deadline.
    if ((rc = cl.cryptSetAttribute(CryptSession, CRYPT_OPTION_NET_READTIMEOUT, 0)) != CRYPT_OK)
        return failed(rc, "Error setting read timeout");
    if ((rc = cl.cryptSetAttribute(CryptSession, CRYPT_OPTION_NET_WRITETIMEOUT, 30)) != CRYPT_OK)
        return failed(rc, "Error setting write timeout");
    // Activation runs the handshake over the descriptor, so the name, credentials, socket and
    // timeouts have to be set before it.
    if ((rc = cl.cryptSetAttribute(CryptSession, CRYPT_SESSINFO_ACTIVE, 1)) != CRYPT_OK)
        return failed(rc, "Error activating session");

    Secure = true;
    Connected = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

int32_t TSocketSSL::WRITEBUF(const void* buf, int32_t count) {
    if (!Secure) return StartOnConnect ? -1 : TSocket::WRITEBUF(buf, count);
    if (!ISCRYPTLOADED) return -1;
    // The lock is held through the flush retries, up to 1000 sleeps of 100 ms, so a pop on another
    // thread waits until this write has finished or failed.
    std::lock_guard<std::mutex> lock(CRYPTLOCK);
    int copied = 0;
    int rc = CRYPTLIB.cryptPushData(CryptSession, buf, count, &copied);
    if (rc != CRYPT_OK) {
        Connected = false;
        LOG(LogOwner, 3, '!', "Write error (" + CRYPTLIBERROR(rc) + " " + GETCRYPTERROR(CryptSession) + ")");
        return -1;
    }
    rc = CRYPTLIB.cryptFlushData(CryptSession);
    for (int tries = 0; rc == CRYPT_ERROR_TIMEOUT && tries < FLUSH_TRIES; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(FLUSH_WAIT_MS));
        rc = CRYPTLIB.cryptFlushData(CryptSession);
    }
    if (rc != CRYPT_OK) {
        LOG(LogOwner, 3, '!', "Flush error " + CRYPTLIBERROR(rc) + " " + GETCRYPTERROR(CryptSession));
        Connected = false;
        return -1;
    }
    return copied;
}

int32_t TSocketSSL::WRITESTR(const std::string& s) { return WRITEBUF(s.data(), static_cast<int32_t>(s.size())); }

int32_t TSocketSSL::popIntoBuffer() {
    InBufPos = 0;
    InBufLen = 0;
    if (!ISCRYPTLOADED) return CRYPT_ERROR_NOTINITED;
    std::lock_guard<std::mutex> lock(CRYPTLOCK);
    int got = 0;
    int rc = CRYPTLIB.cryptPopData(CryptSession, InBuf.data(), InBufSize, &got);
    if (rc != CRYPT_OK) {
        if (isDropCode(rc)) {
            // Logs a drop only once: later reads fail the same way but find Connected already
            // false.
            if (Connected)
                LOG(LogOwner, 1, '!', "Connection dropped (" + CRYPTLIBERROR(rc) + " " + GETCRYPTERROR(CryptSession) + ")");
            Connected = false;
        } else {
            LOG(LogOwner, 3, '!', "Read error " + CRYPTLIBERROR(rc) + " " + GETCRYPTERROR(CryptSession));
        }
        return rc;
    }
    InBufLen = std::clamp<int32_t>(got, 0, InBufSize);
    return CRYPT_OK;
}

int32_t TSocketSSL::READBUF(void* buf, int32_t count) {
    if (!Secure) return StartOnConnect ? -1 : TSocket::READBUF(buf, count);
    // Leftover bytes are served before a new pop. With InBufPos 10, InBufLen 50 and count 100 the
    // call returns 40; it does not pop again to fill the request.
    if (InBufPos >= InBufLen) {
        if (popIntoBuffer() != CRYPT_OK) return -1;
        if (InBufLen == 0) return 0;
    }
    int32_t take = std::max<int32_t>(0, std::min(count, InBufLen - InBufPos));
    if (take > 0 && buf != nullptr) std::memcpy(buf, InBuf.data() + InBufPos, static_cast<size_t>(take));
    InBufPos += take;
    return take;
}

int32_t TSocketSSL::WAITFORDATA(int32_t ms, bool forRead) {
    if (!Secure || !forRead) return TSocket::WAITFORDATA(ms, forRead);
    if (!Connected && InBufPos >= InBufLen) return -1; // a dropped session brings nothing more
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        // Checked before the pop because popIntoBuffer resets both positions and would discard
        // unread bytes.
        if (InBufPos < InBufLen) return 1;
        if (popIntoBuffer() != CRYPT_OK) return -1;
        if (InBufLen > 0) return 1;
        // Nothing whole yet: wait for the socket to bring more.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        // Socket activity may bring only part of a record, so the loop pops again and then waits
        // just for the remainder: 200 ms into a 500 ms wait, 300 ms are left.
        int32_t rc = TSocket::WAITFORDATA(static_cast<int32_t>(left.count()), true);
        if (rc <= 0) return rc;
    }
}

void TSocketSSL::DISCONNECT() {
    // Deactivates the session while the descriptor is still open for the library's closing
    // message. The handle itself lives on until destroySession.
    if (ISCRYPTLOADED && CryptSession != 0) CRYPTLIB.cryptSetAttribute(CryptSession, CRYPT_SESSINFO_ACTIVE, 0);
    TSocket::DISCONNECT();
}

std::unique_ptr<TSocketBase> TSocketSSL::CREATECLIENT() {
    // The session handle is not copied: each object destroys its own, and a shared one would be
    // destroyed twice.
    auto client = std::make_unique<TSocketSSL>(ClientInSize, ClientOutSize);
    client->SessionType = SessionType;
    client->StartOnConnect = StartOnConnect;
    client->Secure = Secure;
    client->LogProc = LogProc;
    return client;
}
