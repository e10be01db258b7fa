#pragma once
// Run-time binding of the encryption library (libs/libcl.so, our own build in
// platform/cryptlib). The library is optional: it is bound once at process
// start, and everything that needs it checks ISCRYPTLOADED first.

#include "foundation/cl_api.h"

#include <cstdint>
#include <mutex>
#include <string>

// The bound entry points, all-or-nothing.
struct TCryptLibProcs {
    decltype(&::cryptInit) cryptInit;
    decltype(&::cryptEnd) cryptEnd;
    decltype(&::cryptAddRandom) cryptAddRandom;
    decltype(&::cryptCreateSession) cryptCreateSession;
    decltype(&::cryptDestroySession) cryptDestroySession;
    decltype(&::cryptSetAttribute) cryptSetAttribute;
    decltype(&::cryptSetAttributeString) cryptSetAttributeString;
    decltype(&::cryptGetAttribute) cryptGetAttribute;
    decltype(&::cryptGetAttributeString) cryptGetAttributeString;
    decltype(&::cryptCreateContext) cryptCreateContext;
    decltype(&::cryptDestroyContext) cryptDestroyContext;
    decltype(&::cryptGenerateKey) cryptGenerateKey;
    decltype(&::cryptKeysetOpen) cryptKeysetOpen;
    decltype(&::cryptKeysetClose) cryptKeysetClose;
    decltype(&::cryptAddPrivateKey) cryptAddPrivateKey;
    decltype(&::cryptGetPrivateKey) cryptGetPrivateKey;
    decltype(&::cryptCreateCert) cryptCreateCert;
    decltype(&::cryptDestroyCert) cryptDestroyCert;
    decltype(&::cryptSignCert) cryptSignCert;
    decltype(&::cryptAddPublicKey) cryptAddPublicKey;
    decltype(&::cryptPushData) cryptPushData;
    decltype(&::cryptFlushData) cryptFlushData;
    decltype(&::cryptPopData) cryptPopData;
    decltype(&::cryptGetPublicKey) cryptGetPublicKey;
    decltype(&::cryptEncrypt) cryptEncrypt;
    decltype(&::cryptDecrypt) cryptDecrypt;
};

extern bool ISCRYPTLOADED;  // library bound and initialised
extern bool CRYPTLOADERROR; // an entry point was missing
extern void* CRYPTHANDLE;   // dlopen handle, null when not loaded
extern TCryptLibProcs CRYPTLIB;

// Serialises every data transfer through the library, process-wide.
extern std::mutex CRYPTLOCK;

// The library's last error message for an object; empty without the library.
std::string GETCRYPTERROR(int32_t handle);
// Name of an error code: "Timeout", "Completed transfer", "Read error",
// "Bad data", else "Not defined (<code>)".
std::string CRYPTLIBERROR(int32_t code);

// Unit initialisation and finalisation: run at process start and end by a
// static object of this unit; callable again (tests bind another folder's
// library after changing folder).
void CRYPTLIBLOAD();
void CRYPTLIBUNLOAD();

// Trust settings handed to the library (now, and whenever it is bound):
// extra CAs for TLS next to the system store, and the known-hosts file that
// SSH host keys are checked against (the node sets it in the data folder).
void CRYPTSETTRUST(const std::string& caFile, const std::string& caPath);
void CRYPTSETKNOWNHOSTS(const std::string& path);
// The known-hosts file set last; empty while none is.
std::string CRYPTKNOWNHOSTS();
