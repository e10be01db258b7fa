#pragma once
// TSocketSSL: a TSocket whose data, once the secure session is up, travels
// through an SSH or TLS client session of the encryption library
// (foundation/Lib_CryptLib). Until then it behaves exactly like a TSocket,
// unless StartOnConnect says that nothing may go in the clear.

#include "foundation/Lib_Socket.h"

#include <cstdint>
#include <memory>
#include <string>

class TSocketSSL : public TSocket {
public:
    TSocketSSL(int32_t inSize, int32_t outSize, int32_t clientInSize = -1, int32_t clientOutSize = -1);
    ~TSocketSSL() override;

    int32_t CryptSession = 0;     // library session handle; 0 = none
    bool StartOnConnect = false;  // CONNECT starts the secure session
    int32_t SessionType = 2;      // 1 = SSH client, 3 = TLS client
    std::string SessionUser;      // credentials, given when both are set
    std::string SessionPassword;

    bool CONNECT(const std::string& host, uint16_t port, uint16_t timeout, TSocketAbortFunction abort) override;
    // Starts the secure session on the connected socket.
    bool CREATECLIENTSESSION();
    int32_t WRITEBUF(const void* buf, int32_t count) override;
    int32_t WRITESTR(const std::string& s) override;
    int32_t READBUF(void* buf, int32_t count) override;
    // On the secure path data counts as waiting only once it is decrypted:
    // the library may hold whole records that the socket no longer shows.
    int32_t WAITFORDATA(int32_t ms, bool forRead = true) override;
    void DISCONNECT() override;
    std::unique_ptr<TSocketBase> CREATECLIENT() override;

private:
    // Fills the empty input buffer from the session; the pop's result code.
    int32_t popIntoBuffer();
    void destroySession();
};
