#include "platform/kis/KIS_Servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "foundation/m_FileIO.h"

namespace {

constexpr int32_t ServersBufSize = 8192;
constexpr int32_t ServerRecSize = sizeof(SERVERINFORECORD);

bool numericAddress(int Family, const std::string& Text) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(Family, Text.c_str(), buf) == 1;
}

}  // namespace

bool LOADTELNETSERVERS(const std::string& FileName, std::vector<TKisServerEntry>& Servers,
                       std::string& Error) {
    Servers.clear();
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, FileName, ServersBufSize, ServerRecSize, 1, fmRWDenyNone, 0)) {
        Error = "cannot open " + FileName + " (" + std::to_string(IOCODE) + ")";
        return false;
    }
    SERVERINFORECORD rec{};
    for (int32_t n = 0; !fb->EOF_(); ++n) {
        if (!fb->READRECORD(&rec)) break;
        if (rec.Active != 0 && rec.ServerType == KisServerTelnet) Servers.push_back({n, rec});
    }
    fb->CLOSESTREAM();
    return true;
}

bool SERVERBINDADDRESSES(const SERVERINFORECORD& Rec, std::vector<TKisBindAddress>& Out,
                         std::string& Error) {
    Out.clear();
    auto add = [&](int family, std::string text, const char* any) {
        if (text.empty()) text = any;
        if (!numericAddress(family, text)) {
            Error = "adapter \"" + text + "\" is not a numeric " + (family == AF_INET ? "IPv4" : "IPv6") +
                    " address";
            return false;
        }
        Out.push_back({family, text});
        return true;
    };
    const bool v4 = Rec.AdapterType == 0 || Rec.AdapterType == 2;
    const bool v6 = Rec.AdapterType == 1 || Rec.AdapterType == 2;
    if (!v4 && !v6) {
        Error = "adapter type " + std::to_string(Rec.AdapterType) + " is not IPv4, IPv6 or both";
        return false;
    }
    if (v4 && !add(AF_INET, Rec.IPv4Adapter.str(), "0.0.0.0")) return false;
    if (v6 && !add(AF_INET6, Rec.IPv6Adapter.str(), "::")) return false;
    return true;
}

TKisAdmit ADMITCALLER(const SERVERINFORECORD& Rec, uint32_t ServerConnections, uint32_t SameAddress) {
    if (ServerConnections >= Rec.MaxAllowed) return TKisAdmit::ServerFull;
    if (Rec.DupeIPLimit != 0 && SameAddress >= Rec.DupeIPLimit) return TKisAdmit::DupeIP;
    return TKisAdmit::Accept;
}

uint16_t PICKNODE(uint16_t MaxNodes, const std::function<bool(uint16_t)>& InUse) {
    for (uint16_t n = 1; n >= 1 && n <= MaxNodes; ++n)
        if (!InUse(n)) return n;
    return 0;
}

std::vector<std::string> NODEARGUMENTS(const TKisCaller& Caller) {
    std::vector<std::string> args;
    args.push_back("-IP" + Caller.IPAddress);
    args.push_back("-HOST" + Caller.HostName);
    args.push_back("-ST" + std::to_string(Caller.ConnType));
    args.push_back("-ML" + std::to_string(Caller.MaxAllowed));
    args.push_back("-SL" + std::to_string(Caller.ServerLoad));
    if (!Caller.SessionID.empty()) args.push_back("-SID" + Caller.SessionID);
    if (!Caller.TermType.empty()) args.push_back("-TT" + Caller.TermType);
    args.push_back("-N" + std::to_string(Caller.Node));
    return args;
}
