#pragma once
// Objects behind the handles of libcl and the pieces the session kinds share.

#include "foundation/cl_api.h"

#include <chrono>
#include <memory>
#include <string>

namespace kcl {

using Clock = std::chrono::steady_clock;

// Library-wide settings; a new session starts with a copy.
struct Options {
    int ReadTimeout = 0;   // seconds; 0 = a pop returns at once
    int WriteTimeout = 30; // seconds
    std::string CaFile, CaPath, KnownHosts;
};

class Object {
public:
    virtual ~Object() = default;
    std::string ErrorText;

    // Records why a call failed, for CRYPT_ATTRIBUTE_ERRORMESSAGE.
    int fail(int code, std::string text) {
        ErrorText = std::move(text);
        return code;
    }
};

class Session : public Object {
public:
    int Socket = -1;
    std::string User, Password, ServerName;
    int MinVersion = -1; // TLS floor as 0..4 (SSL 3 .. TLS 1.3), -1 = default
    Options Opt;
    bool Active = false;

    ~Session() override;
    virtual int type() const = 0;
    virtual int activate() = 0;  // hand-shake on Socket
    virtual void shutdown() = 0; // polite close; the socket stays open
    virtual int push(const void* data, int length, int* copied) = 0;
    virtual int flush() = 0;
    virtual int pop(void* data, int length, int* copied) = 0;

    // The time a set-up step or a flush may take.
    Clock::time_point writeDeadline() const {
        return Clock::now() + std::chrono::seconds(Opt.WriteTimeout > 0 ? Opt.WriteTimeout : 30);
    }
};

std::unique_ptr<Session> newTlsSession();
std::unique_ptr<Session> newSshSession();
void sshLibraryInit();
void sshLibraryEnd();

class Context : public Object {
public:
    virtual int setAttribute(int attribute, int value) = 0;
    virtual int getAttribute(int attribute, int* value) = 0;
    virtual int setAttributeString(int attribute, const void* value, int length) = 0;
    virtual int getAttributeString(int attribute, void* value, int* length) = 0;
    virtual int generateKey() = 0;
    virtual int crypt(bool encrypt, void* data, int length) = 0;
};

std::unique_ptr<Context> newAesContext();

// Socket helpers: waits on the descriptor without touching its flags.
// Result 1 ready, 0 deadline reached, -1 error.
int waitSocket(int fd, bool forRead, Clock::time_point deadline);
int millisLeft(Clock::time_point deadline);

} // namespace kcl
