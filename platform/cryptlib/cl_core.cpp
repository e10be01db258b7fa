// The exported entry points of libcl: the handle table, library-wide
// options, attribute dispatch and the data calls.

#include "platform/cryptlib/cl_internal.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>

// C linkage keeps the plain names, and default visibility exports them even when the library is
// built with hidden symbols.
#define CL_EXPORT extern "C" __attribute__((visibility("default")))

namespace kcl {

// Time left, held between 0 and 1 << 30 ms (about 12 days). A deadline already past must give 0,
// since poll() takes a negative time-out as waiting for ever.
int millisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

int waitSocket(int fd, bool forRead, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, static_cast<short>(forRead ? POLLIN : POLLOUT), 0};
        int r = ::poll(&p, 1, millisLeft(deadline));
        // A signal cut the wait short; the loop works out the remaining time anew, so
        // interruptions do not extend the deadline.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // Errors and hang-ups count as ready: the next send/recv reports them.
        return 1;
    }
}

namespace {

// Guards the five variables below, but not the objects the table points to. It is not recursive:
// code that holds it must not call find(), add(), remove(), inited() or globalFail().
std::mutex TableLock;
bool Inited = false;
// Counts on across cryptEnd() and a new cryptInit(), so a handle from before does not name a later
// object. Handles start at 1, which leaves 0 for "none" in the create calls.
int NextHandle = 1;
std::map<int, std::shared_ptr<Object>> Objects;
Options Global;
std::string GlobalError;

// Gives null both for an unknown handle and for an object of another kind, so a session handle
// passed to a context call is simply not found. The shared pointer keeps the object alive for the
// caller even if another thread removes the handle meanwhile.
template <class T>
std::shared_ptr<T> find(int handle) {
    std::lock_guard<std::mutex> g(TableLock);
    auto it = Objects.find(handle);
    if (it == Objects.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
}

int add(std::shared_ptr<Object> obj) {
    std::lock_guard<std::mutex> g(TableLock);
    int h = NextHandle++;
    Objects[h] = std::move(obj);
    return h;
}

bool remove(int handle) {
    // Locals are destroyed in reverse order, so this must stay declared before the guard: the lock
    // is released first, and only then may the object's destructor run.
    std::shared_ptr<Object> gone; // destroyed outside the lock
    std::lock_guard<std::mutex> g(TableLock);
    auto it = Objects.find(handle);
    if (it == Objects.end()) return false;
    gone = std::move(it->second);
    Objects.erase(it);
    return true;
}

bool inited() {
    std::lock_guard<std::mutex> g(TableLock);
    return Inited;
}

// Keeps the text for calls that have no object to hold it, such as a failed create; it is read
// back with CRYPT_UNUSED as the object.
int globalFail(int code, std::string text) {
    std::lock_guard<std::mutex> g(TableLock);
    GlobalError = std::move(text);
    return code;
}

std::string text(const void* value, int length) {
    return std::string(static_cast<const char*>(value), static_cast<size_t>(length));
}

void wipe(std::string& s) {
    // clear() alone only sets the length to zero and leaves the characters in the buffer.
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// The owner is null for the library-wide options. Their caller already holds TableLock, so this
// path returns the bare code; going through globalFail() would lock the mutex twice.
int setTimeout(int& slot, int value, Object* owner) {
    if (value < 0) return owner ? owner->fail(CRYPT_ERROR_PARAM3, "Negative time-out") : CRYPT_ERROR_PARAM3;
    slot = value;
    return CRYPT_OK;
}

// Shared by the library-wide options and those of a session. The result CRYPT_ERROR_PARAM2 tells
// the caller that the attribute is not one of these.
int setOptionString(Options& o, int attribute, const std::string& value) {
    switch (attribute) {
    case CRYPT_OPTION_TLS_CAFILE: o.CaFile = value; return CRYPT_OK;
    case CRYPT_OPTION_TLS_CAPATH: o.CaPath = value; return CRYPT_OK;
    case CRYPT_OPTION_SSH_KNOWNHOSTS: o.KnownHosts = value; return CRYPT_OK;
    default: return CRYPT_ERROR_PARAM2;
    }
}

// An empty value counts as not found. Otherwise the full length is stored, and the bytes too if
// out is given; no terminating zero is written. A caller first passes null to learn the size, then
// a buffer that holds all of it.
int copyOut(const std::string& value, void* out, int* length) {
    if (value.empty()) return CRYPT_ERROR_NOTFOUND;
    *length = static_cast<int>(value.size());
    if (out) std::memcpy(out, value.data(), value.size());
    return CRYPT_OK;
}

} // namespace

// Credentials do not outlive the session in memory.
Session::~Session() { wipe(Password); }

} // namespace kcl

using namespace kcl;

CL_EXPORT int cryptInit(void) {
    {
        std::lock_guard<std::mutex> g(TableLock);
        if (Inited) return CRYPT_ERROR_INITED;
    }
    // Runs without TableLock, which is taken again below only to publish the result. If it fails,
    // Inited stays false and cryptInit() can be called again.
    if (OPENSSL_init_ssl(0, nullptr) != 1) return CRYPT_ERROR_FAILED;
    sshLibraryInit();
    std::lock_guard<std::mutex> g(TableLock);
    Inited = true;
    // Options set before an earlier cryptEnd() do not carry over; each successful start begins
    // with the defaults.
    Global = Options();
    GlobalError.clear();
    return CRYPT_OK;
}

CL_EXPORT int cryptEnd(void) {
    std::map<int, std::shared_ptr<Object>> gone;
    {
        std::lock_guard<std::mutex> g(TableLock);
        if (!Inited) return CRYPT_ERROR_NOTINITED;
        Inited = false;
        // Emptying the table under the lock makes every old handle unknown at once, while the
        // objects themselves are destroyed after the lock is released.
        gone.swap(Objects);
    }
    // Must come before sshLibraryEnd(), because the destructor of an SSH session still calls
    // libssh.
    gone.clear();
    sshLibraryEnd();
    return CRYPT_OK;
}

// Null data with CRYPT_RANDOM_SLOWPOLL as the length asks OpenSSL to gather from the system;
// otherwise the caller's bytes are mixed in.
CL_EXPORT int cryptAddRandom(const void* data, int length) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (!data && length == CRYPT_RANDOM_SLOWPOLL) return RAND_poll() == 1 ? CRYPT_OK : CRYPT_ERROR_RANDOM;
    if (!data || length <= 0) return CRYPT_ERROR_PARAM1;
    // The 0.0 credits the bytes with no entropy, so predictable input cannot make the generator
    // count itself as seeded.
    RAND_add(data, length, 0.0);
    return CRYPT_OK;
}

CL_EXPORT int cryptCreateSession(int* session, int user, int type) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (!session) return CRYPT_ERROR_PARAM1;
    *session = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    std::shared_ptr<Session> obj;
    if (type == CRYPT_SESSION_TLS) {
        obj = newTlsSession();
    } else if (type == CRYPT_SESSION_SSH) {
        obj = newSshSession();
    } else {
        return globalFail(CRYPT_ERROR_PARAM3, "Session type " + std::to_string(type) + " is not offered");
    }
    {
        std::lock_guard<std::mutex> g(TableLock);
        // Later changes to the library-wide options do not reach this session, which from here on
        // has its own set.
        obj->Opt = Global;
    }
    *session = add(obj);
    return CRYPT_OK;
}

CL_EXPORT int cryptDestroySession(int session) {
    auto obj = find<Session>(session);
    if (!obj) return CRYPT_ERROR_PARAM1;
    // The session ends its protocol before the handle goes. It does not close the descriptor given
    // as CRYPT_SESSINFO_NETWORKSOCKET, which remains the caller's to close.
    obj->shutdown();
    remove(session);
    return CRYPT_OK;
}

// Dispatches on the handle: CRYPT_UNUSED means the library-wide options, a context handles its own
// attributes, and those of a session are handled here for both kinds of session.
CL_EXPORT int cryptSetAttribute(int object, int attribute, int value) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (object == CRYPT_UNUSED) {
        std::lock_guard<std::mutex> g(TableLock);
        if (attribute == CRYPT_OPTION_NET_READTIMEOUT) return setTimeout(Global.ReadTimeout, value, nullptr);
        if (attribute == CRYPT_OPTION_NET_WRITETIMEOUT) return setTimeout(Global.WriteTimeout, value, nullptr);
        return CRYPT_ERROR_PARAM2;
    }
    if (auto ctx = find<Context>(object)) return ctx->setAttribute(attribute, value);
    auto obj = find<Session>(object);
    if (!obj) return CRYPT_ERROR_PARAM1;
    Session& s = *obj;
    switch (attribute) {
    case CRYPT_OPTION_NET_READTIMEOUT: return setTimeout(s.Opt.ReadTimeout, value, &s);
    case CRYPT_OPTION_NET_WRITETIMEOUT: return setTimeout(s.Opt.WriteTimeout, value, &s);
    case CRYPT_SESSINFO_NETWORKSOCKET:
        if (s.Active) return s.fail(CRYPT_ERROR_INITED, "The session is already active");
        // fcntl only proves that the descriptor is open. Whether it is a connected socket shows
        // later, for SSH when activate() asks for its peer.
        if (value < 0 || fcntl(value, F_GETFD) < 0) return s.fail(CRYPT_ERROR_PARAM3, "Not an open socket");
        s.Socket = value;
        return CRYPT_OK;
    case CRYPT_SESSINFO_VERSION:
    case CRYPT_SESSINFO_TLS_MINVERSION:
        if (s.type() != CRYPT_SESSION_TLS) return s.fail(CRYPT_ERROR_PARAM2, "Only TLS sessions have a version");
        if (value < 0 || value > 4) return s.fail(CRYPT_ERROR_PARAM3, "Unknown TLS version");
        // The floor can only rise: from -1, setting 3 and then 2 leaves 3, whichever of the two
        // attributes is used.
        s.MinVersion = std::max(s.MinVersion, value);
        return CRYPT_OK;
    case CRYPT_SESSINFO_ACTIVE:
        // Closing is accepted in any state, while opening an active session again is an error.
        if (value == 0) {
            s.shutdown();
            return CRYPT_OK;
        }
        if (s.Active) return s.fail(CRYPT_ERROR_INITED, "The session is already active");
        return s.activate();
    default:
        return s.fail(CRYPT_ERROR_PARAM2, "Attribute " + std::to_string(attribute) + " not offered by a session");
    }
}

CL_EXPORT int cryptSetAttributeString(int object, int attribute, const void* value, int length) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (length < 0 || (length > 0 && !value)) return CRYPT_ERROR_PARAM4;
    // Exactly 4096 bytes still pass, 4097 do not. The limit holds for options, contexts and
    // sessions alike.
    if (length > 4096) return CRYPT_ERROR_OVERFLOW;
    if (object == CRYPT_UNUSED) {
        std::lock_guard<std::mutex> g(TableLock);
        return setOptionString(Global, attribute, text(value, length));
    }
    if (auto ctx = find<Context>(object)) return ctx->setAttributeString(attribute, value, length);
    auto obj = find<Session>(object);
    if (!obj) return CRYPT_ERROR_PARAM1;
    Session& s = *obj;
    // These values are read while the session is being activated, so a later change would have no
    // effect and is refused.
    if (s.Active) return s.fail(CRYPT_ERROR_INITED, "The session is already active");
    switch (attribute) {
    case CRYPT_SESSINFO_USERNAME: s.User = text(value, length); return CRYPT_OK;
    // The old password is wiped first, since the assignment may release or reuse its buffer
    // without clearing it.
    case CRYPT_SESSINFO_PASSWORD: wipe(s.Password); s.Password = text(value, length); return CRYPT_OK;
    case CRYPT_SESSINFO_SERVER_NAME: s.ServerName = text(value, length); return CRYPT_OK;
    default:
        // What is not a session attribute may still be one of the path options, which then applies
        // to this session alone.
        if (setOptionString(s.Opt, attribute, text(value, length)) == CRYPT_OK) return CRYPT_OK;
        return s.fail(CRYPT_ERROR_PARAM2, "Attribute " + std::to_string(attribute) + " not offered by a session");
    }
}

CL_EXPORT int cryptGetAttribute(int object, int attribute, int* value) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (!value) return CRYPT_ERROR_PARAM3;
    if (object == CRYPT_UNUSED) {
        std::lock_guard<std::mutex> g(TableLock);
        if (attribute == CRYPT_OPTION_NET_READTIMEOUT) { *value = Global.ReadTimeout; return CRYPT_OK; }
        if (attribute == CRYPT_OPTION_NET_WRITETIMEOUT) { *value = Global.WriteTimeout; return CRYPT_OK; }
        return CRYPT_ERROR_PARAM2;
    }
    if (auto ctx = find<Context>(object)) return ctx->getAttribute(attribute, value);
    auto obj = find<Session>(object);
    if (!obj) return CRYPT_ERROR_PARAM1;
    Session& s = *obj;
    switch (attribute) {
    case CRYPT_SESSINFO_ACTIVE: *value = s.Active ? 1 : 0; return CRYPT_OK;
    // Without a socket the caller gets -1 in value along with CRYPT_ERROR_NOTFOUND.
    case CRYPT_SESSINFO_NETWORKSOCKET: *value = s.Socket; return s.Socket >= 0 ? CRYPT_OK : CRYPT_ERROR_NOTFOUND;
    case CRYPT_OPTION_NET_READTIMEOUT: *value = s.Opt.ReadTimeout; return CRYPT_OK;
    case CRYPT_OPTION_NET_WRITETIMEOUT: *value = s.Opt.WriteTimeout; return CRYPT_OK;
    default: return s.fail(CRYPT_ERROR_PARAM2, "Attribute " + std::to_string(attribute) + " cannot be read");
    }
}

// The length is output only: it is zeroed at the start and gets the size of the value on success.
CL_EXPORT int cryptGetAttributeString(int object, int attribute, void* value, int* length) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (!length) return CRYPT_ERROR_PARAM4;
    *length = 0;
    if (object == CRYPT_UNUSED) {
        if (attribute != CRYPT_ATTRIBUTE_ERRORMESSAGE) return CRYPT_ERROR_PARAM2;
        std::lock_guard<std::mutex> g(TableLock);
        return copyOut(GlobalError, value, length);
    }
    std::shared_ptr<Object> any = find<Object>(object);
    if (!any) return CRYPT_ERROR_PARAM1;
    // Answered before the object's own dispatch, so it works for contexts and sessions alike, and
    // reading the text does not replace it.
    if (attribute == CRYPT_ATTRIBUTE_ERRORMESSAGE) {
        return copyOut(any->ErrorText, value, length);
    }
    if (auto ctx = std::dynamic_pointer_cast<Context>(any)) return ctx->getAttributeString(attribute, value, length);
    // Only sessions and contexts are put in the table, so what is not a context is a session here.
    // A third kind of object would need its own test before the dereference below.
    auto obj = std::dynamic_pointer_cast<Session>(any);
    Session& s = *obj;
    switch (attribute) {
    case CRYPT_SESSINFO_USERNAME: return copyOut(s.User, value, length);
    case CRYPT_SESSINFO_SERVER_NAME: return copyOut(s.ServerName, value, length);
    default: return s.fail(CRYPT_ERROR_PARAM2, "Attribute " + std::to_string(attribute) + " cannot be read");
    }
}

CL_EXPORT int cryptCreateContext(int* context, int user, int algorithm) {
    if (!inited()) return CRYPT_ERROR_NOTINITED;
    if (!context) return CRYPT_ERROR_PARAM1;
    *context = 0;
    if (user != CRYPT_UNUSED) return CRYPT_ERROR_PARAM2;
    // The text goes to the library-wide error, as there is no context yet to ask.
    if (algorithm != CRYPT_ALGO_AES) return globalFail(CRYPT_ERROR_NOTAVAIL, "Only AES contexts are offered");
    *context = add(newAesContext());
    return CRYPT_OK;
}

CL_EXPORT int cryptDestroyContext(int context) {
    // The lookup checks the kind, so a session cannot be removed here without its shutdown().
    if (!find<Context>(context)) return CRYPT_ERROR_PARAM1;
    remove(context);
    return CRYPT_OK;
}

CL_EXPORT int cryptGenerateKey(int context) {
    auto ctx = find<Context>(context);
    if (!ctx) return CRYPT_ERROR_PARAM1;
    return ctx->generateKey();
}

// Works in place. Null data is accepted with length 0, which still sets up the cipher; a negative
// length is refused by crypt(). No separate check for cryptInit() is needed, as the table is empty
// before it.
CL_EXPORT int cryptEncrypt(int context, void* data, int length) {
    auto ctx = find<Context>(context);
    if (!ctx) return CRYPT_ERROR_PARAM1;
    if (!data && length > 0) return CRYPT_ERROR_PARAM2;
    return ctx->crypt(true, data, length);
}

CL_EXPORT int cryptDecrypt(int context, void* data, int length) {
    auto ctx = find<Context>(context);
    if (!ctx) return CRYPT_ERROR_PARAM1;
    if (!data && length > 0) return CRYPT_ERROR_PARAM2;
    return ctx->crypt(false, data, length);
}

// From here to cryptSignCert() each call answers CRYPT_ERROR_NOTAVAIL whatever it is given. Those
// with a handle to return set it to 0 first, so the caller does not go on with an uninitialised
// one.
CL_EXPORT int cryptKeysetOpen(int* keyset, int, int, const char*, int) {
    if (keyset) *keyset = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
CL_EXPORT int cryptKeysetClose(int) { return CRYPT_ERROR_NOTAVAIL; }
CL_EXPORT int cryptAddPrivateKey(int, int, const char*) { return CRYPT_ERROR_NOTAVAIL; }
CL_EXPORT int cryptGetPrivateKey(int, int* context, int, const void*, const char*) {
    if (context) *context = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
CL_EXPORT int cryptAddPublicKey(int, int) { return CRYPT_ERROR_NOTAVAIL; }
CL_EXPORT int cryptGetPublicKey(int, int* context, int, const void*) {
    if (context) *context = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
CL_EXPORT int cryptCreateCert(int* certificate, int, int) {
    if (certificate) *certificate = 0;
    return CRYPT_ERROR_NOTAVAIL;
}
CL_EXPORT int cryptDestroyCert(int) { return CRYPT_ERROR_NOTAVAIL; }
CL_EXPORT int cryptSignCert(int, int) { return CRYPT_ERROR_NOTAVAIL; }

CL_EXPORT int cryptPushData(int session, const void* data, int length, int* copied) {
    // Cleared before any check, so the count is valid on every error path too.
    if (copied) *copied = 0;
    auto obj = find<Session>(session);
    if (!obj) return CRYPT_ERROR_PARAM1;
    if (length < 0 || (length > 0 && !data)) return CRYPT_ERROR_PARAM3;
    if (!copied) return CRYPT_ERROR_PARAM4;
    // Accepted bytes may only be buffered, as an SSH session does; cryptFlushData() then sends
    // them.
    return obj->push(data, length, copied);
}

CL_EXPORT int cryptFlushData(int session) {
    auto obj = find<Session>(session);
    if (!obj) return CRYPT_ERROR_PARAM1;
    return obj->flush();
}

CL_EXPORT int cryptPopData(int session, void* data, int length, int* copied) {
    if (copied) *copied = 0;
    auto obj = find<Session>(session);
    if (!obj) return CRYPT_ERROR_PARAM1;
    // A pop needs room for at least one byte, whereas a push of zero bytes is allowed.
    if (length <= 0 || !data) return CRYPT_ERROR_PARAM3;
    if (!copied) return CRYPT_ERROR_PARAM4;
    return obj->pop(data, length, copied);
}
