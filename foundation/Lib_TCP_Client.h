#pragma once
// TTCPClient: a line-oriented client for text protocols whose responses
// start with a three-digit code (SMTP and its kind). The connection is plain
// until STARTSSL moves it onto a TLS session.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Lib_Socket_SSL.h"

class TTCPClient {
public:
    // Receives every line sent (sent = true) and received (sent = false).
    using TLogger = std::function<void(TTCPClient* client, bool sent, const std::string& line)>;

    explicit TTCPClient(void* owner);
    virtual ~TTCPClient();
    TTCPClient(const TTCPClient&) = delete;
    TTCPClient& operator=(const TTCPClient&) = delete;

    void* Owner = nullptr;
    std::unique_ptr<TSocketSSL> Connection;  // 16 KB buffers, TLS client once started
    TLogger Logger;
    int32_t ResponseCode = 0;
    std::string Response;                    // first line of the last response
    std::vector<std::string> ResponseLines;  // its further lines, when it had more
    bool CryptAvailable = false;             // the encryption library was there at creation

    // Connects with a time-out of ten seconds.
    virtual bool CONNECT(const std::string& host, uint16_t port);
    // Sends the line and CR LF; the response code, or -1.
    int32_t SENDCOMMAND(const std::string& line);
    int32_t GETRESPONSE();
    // Index of the first further response line that equals (exact) or
    // contains text, compared in upper case; text is given in upper case.
    int32_t MATCHRESPONSE(const std::string& text, bool exact) const;
    bool STARTSSL();

protected:
    // SENDCOMMAND that shows logLine to the logger instead of the line sent,
    // for lines that carry credentials.
    int32_t sendCommandLogged(const std::string& line, const std::string& logLine);
    // Sends one line without waiting for an answer; false when it failed.
    bool sendLine(const std::string& line);
    void log(bool sent, const std::string& line);
    // Non-empty and made of the digits 0 to 9 only.
    static bool isNumber(const std::string& s);
};
