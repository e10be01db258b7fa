/*
 * Submits a mail message over SMTP on top of the TTCPClient command and response methods.
 * OPENCONNECTION connects, reads the greeting and settles encryption; AUTHENTICATE and then
 * SENDMESSAGE use that connection. Each command must get its expected reply code before the next
 * step, and a failure is reported as false. Names, addresses and the subject pass through oneLine,
 * while body lines are dot-stuffed.
 */
#include "foundation/Lib_TCP_SMTP.h"

#include <algorithm>
#include <ctime>

#include "foundation/M_CRYPT.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Strings.h"

namespace {

// Text placed in a command or a header line must stay on that line: a line
// break in it would start a command or header of its own.
std::string oneLine(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string nameForm(const std::string& name, const std::string& address) {
    if (name.empty()) return oneLine(address);
    return "\"" + oneLine(name) + "\" <" + oneLine(address) + ">";
}

// RFC 5322 date: day name, date, time and the local zone offset.
std::string dateHeader() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    // The sign is taken off before the split, since division and remainder of a negative offset
    // would not be positive: -210 minutes becomes 210, then 3 and 30, printed as -0330.
    long off = t.tm_gmtoff / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[64];
    snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", DAYSTRING[t.tm_wday % 7],
             t.tm_mday, MONTHSTRING[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, sign,
             off / 60, off % 60);
    return buf;
}

}  // namespace

TSMTPClient::TSMTPClient(void* owner, const std::string& heloName) : TTCPClient(owner), HeloName(heloName) {}

TSMTPClient::~TSMTPClient() {
    // Connection is still alive here because the base class part is destroyed later. SENDCOMMAND
    // also waits for the reply, so destruction can take seconds.
    if (QuitOnFree && Connection->SocketHandle != -1) SENDCOMMAND("QUIT");
}

bool TSMTPClient::ehlo() { return SENDCOMMAND("EHLO " + oneLine(HeloName)) == 250; }

bool TSMTPClient::OPENCONNECTION(const std::string& server, uint8_t mode) {
    std::string host = server;
    uint16_t port = 25;
    std::size_t colon = server.find(':');
    if (colon != std::string::npos) {
        host = server.substr(0, colon);
        std::string p = server.substr(colon + 1);
        // Only 1 to 65535 replaces the default: "mail:587" gives port 587, while "mail:0" or
        // "mail:x" keeps 25.
        if (isNumber(p) && p.size() <= 5) {
            int64_t n = STRS2I(p);
            if (n > 0 && n <= 65535) port = static_cast<uint16_t>(n);
        }
    }
    if (!CONNECT(host, port)) return false;

    bool ok;
    if (GETRESPONSE() != 220) {
        ok = false;
    } else if (ehlo()) {
        // Required mode sends STARTTLS even if the server did not list it, and fails when refused;
        // the optional mode stays plain when the library or the offer is absent.
        bool useTls = mode == SMTP_TLS_REQUIRED ||
                      (mode == SMTP_TLS_WHEN_OFFERED && CryptAvailable && MATCHRESPONSE("STARTTLS", false) >= 0);
        // The second EHLO is needed because the server forgets the first one when TLS starts.
        ok = !useTls || (SENDCOMMAND("STARTTLS") == 220 && STARTSSL() && ehlo());
    } else {
        ok = mode != SMTP_TLS_REQUIRED && SENDCOMMAND("HELO " + oneLine(HeloName)) == 250;
    }
    // A failed open leaves no connection behind: a caller that went on
    // regardless must not get to send a password in the clear.
    if (!ok) Connection->DISCONNECT();
    return ok;
}

bool TSMTPClient::AUTHENTICATE(uint8_t type, const std::string& user, const std::string& password) {
    switch (type) {
        case SMTP_AUTH_NONE:
            return true;
        case SMTP_AUTH_LOGIN:
            // The chain stops at the first unexpected reply, so the password is sent only after a
            // 334 to the user name. The empty log text keeps both out of the logger.
            return SENDCOMMAND("AUTH LOGIN") == 334 && sendCommandLogged(B64ENCODE(user), "") == 334 &&
                   sendCommandLogged(B64ENCODE(password), "") == 235;
        case SMTP_AUTH_PLAIN: {
            std::string blob = user + '\0' + user + '\0' + password;
            return sendCommandLogged("AUTH PLAIN " + B64ENCODE(blob), "AUTH PLAIN ") == 235;
        }
        case SMTP_AUTH_CRAMMD5: {
            if (SENDCOMMAND("AUTH CRAM-MD5") != 334) return false;
            // Skips "334 " to reach the challenge; a reply with nothing after that gives an empty
            // one.
            std::string challenge = B64DECODE(Response.size() > 4 ? Response.substr(4) : "");
            std::string answer = user + " " + DIGEST2STRING(HMAC_MD5(challenge, password));
            return sendCommandLogged(B64ENCODE(answer), "") == 235;
        }
        default:
            log(true, "Invalid SMTP authtype");
            return false;
    }
}

bool TSMTPClient::SENDMESSAGE() {
    if (SENDCOMMAND("MAIL FROM:<" + oneLine(MailFrom) + ">") != 250) return false;
    if (SENDCOMMAND("RCPT TO:<" + oneLine(MailTo) + ">") != 250) return false;
    if (SENDCOMMAND("DATA") != 354) return false;

    std::vector<std::string> lines = {
        "From: " + nameForm(FromName, MailFrom),
        "To: " + nameForm(ToName, MailTo),
        "Date: " + dateHeader(),
        "Subject: " + oneLine(Subject),
        "",
    };
    // A body entry holding line breaks is sent as the lines it holds, each
    // dot-stuffed, so none of them can end the message early.
    for (const std::string& entry : Body) {
        // The entry "a\n.b" becomes the lines "a" and "..b"; an empty entry still gives one empty
        // line.
        std::size_t start = 0;
        for (;;) {
            std::size_t lf = entry.find('\n', start);
            std::string line = entry.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            lines.push_back(!line.empty() && line[0] == '.' ? "." + line : line);
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
    }
    for (const std::string& line : lines) {
        if (!sendLine(line)) return false;
        log(true, line);
    }
    // The lone dot ends the message, and its reply is the first one read since DATA, covering all
    // the lines sent.
    return SENDCOMMAND(".") == 250;
}
