/*
 * Exchanges CR LF lines with a server that answers with numeric codes. A command first clears
 * stale input, is written through the socket and then waits in GETRESPONSE, which leaves the
 * answer in Response, ResponseCode and ResponseLines for later use, for instance by MATCHRESPONSE.
 * STARTSSL switches the same Connection object to encryption, so the command methods work
 * unchanged before and after it.
 */
#include "foundation/Lib_TCP_Client.h"

#include "foundation/Lib_CryptLib.h"
#include "foundation/m_Strings.h"

TTCPClient::TTCPClient(void* owner) : Owner(owner) {
    Connection = std::make_unique<TSocketSSL>(16384, 16384);
    Connection->SessionType = 3;
    Connection->StartOnConnect = false;
    CryptAvailable = ISCRYPTLOADED;
}

TTCPClient::~TTCPClient() = default;

void TTCPClient::log(bool sent, const std::string& line) {
    if (Logger) Logger(this, sent, line);
}

bool TTCPClient::isNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool TTCPClient::CONNECT(const std::string& host, uint16_t port) {
    return Connection->CONNECT(host, port, 1000, nullptr);
}

bool TTCPClient::sendLine(const std::string& line) {
    if (Connection->SocketHandle == -1) return false;
    return Connection->WRITESTR(line + "\r\n") >= 0;
}

int32_t TTCPClient::sendCommandLogged(const std::string& line, const std::string& logLine) {
    if (Connection->SocketHandle == -1) return -1;
    // Drops leftovers of an earlier answer, so that the next line read belongs to this command.
    Connection->PURGEINPUTDATA(1);
    bool sent = Connection->WRITESTR(line + "\r\n") >= 0;
    log(true, logLine);
    // Waiting for the answer to a command that never left would only run
    // into the time-out.
    if (!sent) return -1;
    return GETRESPONSE();
}

int32_t TTCPClient::SENDCOMMAND(const std::string& line) { return sendCommandLogged(line, line); }

int32_t TTCPClient::GETRESPONSE() {
    if (Connection->SocketHandle == -1) return -1;
    if (!Connection->DATAWAITING(1) && !Connection->DATAWAITING(10000)) return -1;
    if (Connection->READLINE(Response, 65535) <= 0) return -1;
    log(false, Response);
    ResponseCode = 0;
    // A line without three leading digits gives code 0, distinct from the -1 of a failed read.
    if (Response.size() >= 3 && isNumber(Response.substr(0, 3)))
        ResponseCode = static_cast<int32_t>(STRS2I(Response.substr(0, 3)));
    // A hyphen after the code announces more lines: "250-mail" makes closing "250 ", and reading
    // goes on until a line starts with that. The closing line is stored too.
    if (Response.size() >= 4 && Response[3] == '-') {
        ResponseLines.clear();
        const std::string closing = Response.substr(0, 3) + " ";
        std::string line;
        // Response lines are never empty, and a peer that went away gives
        // empty reads without end: either ends the response.
        while (Connection->READLINE(line, 65535) > 0) {
            ResponseLines.push_back(line);
            log(false, line);
            if (line.rfind(closing, 0) == 0) break;
        }
    }
    return ResponseCode;
}

int32_t TTCPClient::MATCHRESPONSE(const std::string& text, bool exact) const {
    // The code is part of the compared line, so "250-STARTTLS" contains STARTTLS but does not
    // equal it.
    for (std::size_t i = 0; i < ResponseLines.size(); ++i) {
        std::string up = STRUPPER(ResponseLines[i]);
        if (exact ? up == text : up.find(text) != std::string::npos) return static_cast<int32_t>(i);
    }
    return -1;
}

bool TTCPClient::STARTSSL() { return Connection->CREATECLIENTSESSION(); }
