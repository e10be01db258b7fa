#include "foundation/Lib_CryptLib.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

bool ISCRYPTLOADED = false;
bool CRYPTLOADERROR = false;
void* CRYPTHANDLE = nullptr;
TCryptLibProcs CRYPTLIB{};
std::mutex CRYPTLOCK;

namespace {

std::string TrustCaFile, TrustCaPath, KnownHostsFile;

// Hands a library-wide text option to the bound library.
void sendOption(int option, const std::string& value) {
    if (ISCRYPTLOADED)
        CRYPTLIB.cryptSetAttributeString(CRYPT_UNUSED, option, value.data(), static_cast<int>(value.size()));
}

void sendTrustSettings() {
    sendOption(CRYPT_OPTION_TLS_CAFILE, TrustCaFile);
    sendOption(CRYPT_OPTION_TLS_CAPATH, TrustCaPath);
    sendOption(CRYPT_OPTION_SSH_KNOWNHOSTS, KnownHostsFile);
}

template <class F>
bool bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(CRYPTHANDLE, name));
    return slot != nullptr;
}

} // namespace

void CRYPTLIBLOAD() {
    if (CRYPTHANDLE) return;
    CRYPTLOADERROR = false;
    CRYPTLIB = TCryptLibProcs{};
    // The start-up folder's own copy first, then the system's search.
    CRYPTHANDLE = dlopen("libs/libcl.so", RTLD_NOW | RTLD_LOCAL);
    if (!CRYPTHANDLE) CRYPTHANDLE = dlopen("libcl.so", RTLD_NOW | RTLD_LOCAL);
    ISCRYPTLOADED = CRYPTHANDLE != nullptr;
    if (!ISCRYPTLOADED) return;

    TCryptLibProcs& p = CRYPTLIB;
    bool ok = true;
    // Every name is looked up, in this order, even after a miss.
    ok &= bind(p.cryptInit, "cryptInit");
    ok &= bind(p.cryptEnd, "cryptEnd");
    ok &= bind(p.cryptAddRandom, "cryptAddRandom");
    ok &= bind(p.cryptCreateSession, "cryptCreateSession");
    ok &= bind(p.cryptDestroySession, "cryptDestroySession");
    ok &= bind(p.cryptSetAttribute, "cryptSetAttribute");
    ok &= bind(p.cryptSetAttributeString, "cryptSetAttributeString");
    ok &= bind(p.cryptGetAttribute, "cryptGetAttribute");
    ok &= bind(p.cryptGetAttributeString, "cryptGetAttributeString");
    ok &= bind(p.cryptCreateContext, "cryptCreateContext");
    ok &= bind(p.cryptDestroyContext, "cryptDestroyContext");
    ok &= bind(p.cryptGenerateKey, "cryptGenerateKey");
    ok &= bind(p.cryptKeysetOpen, "cryptKeysetOpen");
    ok &= bind(p.cryptKeysetClose, "cryptKeysetClose");
    ok &= bind(p.cryptAddPrivateKey, "cryptAddPrivateKey");
    ok &= bind(p.cryptGetPrivateKey, "cryptGetPrivateKey");
    ok &= bind(p.cryptCreateCert, "cryptCreateCert");
    ok &= bind(p.cryptDestroyCert, "cryptDestroyCert");
    ok &= bind(p.cryptSignCert, "cryptSignCert");
    ok &= bind(p.cryptAddPublicKey, "cryptAddPublicKey");
    ok &= bind(p.cryptPushData, "cryptPushData");
    ok &= bind(p.cryptFlushData, "cryptFlushData");
    ok &= bind(p.cryptPopData, "cryptPopData");
    ok &= bind(p.cryptGetPublicKey, "cryptGetPublicKey");
    ok &= bind(p.cryptEncrypt, "cryptEncrypt");
    ok &= bind(p.cryptDecrypt, "cryptDecrypt");
    CRYPTLOADERROR = !ok;

    if (!ok || p.cryptInit() != CRYPT_OK) {
        dlclose(CRYPTHANDLE);
        CRYPTHANDLE = nullptr;
        CRYPTLIB = TCryptLibProcs{};
        ISCRYPTLOADED = false;
        return;
    }
    p.cryptAddRandom(nullptr, CRYPT_RANDOM_SLOWPOLL);
    sendTrustSettings();
}

void CRYPTLIBUNLOAD() {
    if (ISCRYPTLOADED) {
        CRYPTLIB.cryptEnd();
        dlclose(CRYPTHANDLE);
    }
    CRYPTHANDLE = nullptr;
    CRYPTLIB = TCryptLibProcs{};
    ISCRYPTLOADED = false;
}

std::string GETCRYPTERROR(int32_t handle) {
    if (!ISCRYPTLOADED) return "";
    int len = 0;
    if (CRYPTLIB.cryptGetAttributeString(handle, CRYPT_ATTRIBUTE_ERRORMESSAGE, nullptr, &len) != CRYPT_OK || len <= 0)
        return "";
    std::vector<char> buf(static_cast<size_t>(len));
    if (CRYPTLIB.cryptGetAttributeString(handle, CRYPT_ATTRIBUTE_ERRORMESSAGE, buf.data(), &len) != CRYPT_OK)
        return "";
    return std::string(buf.data(), static_cast<size_t>(std::min<int>(len, static_cast<int>(buf.size()))));
}

std::string CRYPTLIBERROR(int32_t code) {
    switch (code) {
    case -25: return "Timeout";
    case -24: return "Completed transfer";
    case -41: return "Read error";
    case -32: return "Bad data";
    default: return "Not defined (" + std::to_string(code) + ")";
    }
}

void CRYPTSETTRUST(const std::string& caFile, const std::string& caPath) {
    TrustCaFile = caFile;
    TrustCaPath = caPath;
    sendOption(CRYPT_OPTION_TLS_CAFILE, TrustCaFile);
    sendOption(CRYPT_OPTION_TLS_CAPATH, TrustCaPath);
}

void CRYPTSETKNOWNHOSTS(const std::string& path) {
    KnownHostsFile = path;
    sendOption(CRYPT_OPTION_SSH_KNOWNHOSTS, KnownHostsFile);
}

std::string CRYPTKNOWNHOSTS() { return KnownHostsFile; }

namespace {
// Binds the library when the program starts and releases it at the end.
struct CryptLibUnit {
    CryptLibUnit() { CRYPTLIBLOAD(); }
    ~CryptLibUnit() { CRYPTLIBUNLOAD(); }
} CryptLibUnitInstance;
} // namespace
