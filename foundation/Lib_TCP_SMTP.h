#pragma once
// TSMTPClient: one SMTP conversation: greeting, EHLO or HELO, STARTTLS,
// authentication, and the sending of one message.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Lib_TCP_Client.h"

// OPENCONNECTION modes.
constexpr uint8_t SMTP_TLS_NEVER = 0;
constexpr uint8_t SMTP_TLS_WHEN_OFFERED = 1;
constexpr uint8_t SMTP_TLS_REQUIRED = 2;

// AUTHENTICATE types.
constexpr uint8_t SMTP_AUTH_NONE = 0;
constexpr uint8_t SMTP_AUTH_LOGIN = 1;
constexpr uint8_t SMTP_AUTH_PLAIN = 2;
constexpr uint8_t SMTP_AUTH_CRAMMD5 = 3;

class TSMTPClient : public TTCPClient {
public:
    TSMTPClient(void* owner, const std::string& heloName);
    ~TSMTPClient() override;

    std::string HeloName;
    std::string MailFrom;
    std::string FromName;  // may be empty
    std::string MailTo;
    std::string ToName;    // may be empty
    std::string Subject;
    std::vector<std::string> Body;
    bool QuitOnFree = false;  // say QUIT before the connection closes

    // server is a host, or host ":" port (25 when missing, 0 or no number).
    bool OPENCONNECTION(const std::string& server, uint8_t mode);
    bool AUTHENTICATE(uint8_t type, const std::string& user, const std::string& password);
    bool SENDMESSAGE();

private:
    bool ehlo();
};
