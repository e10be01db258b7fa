#pragma once
// What kis takes from the BBS configuration: the telnet servers of
// servers.dat, the addresses they listen on, who may come in, which node a
// caller gets, and the command line that starts the node.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"

constexpr int32_t KisServerTelnet = 0;  // SERVERINFORECORD.ServerType

struct TKisServerEntry {
    int32_t Record = 0;  // 0-based position in servers.dat
    SERVERINFORECORD Rec{};
};

// The active telnet servers of FileName, in file order. False (with Error)
// when the file cannot be read; an empty list is not an error.
bool LOADTELNETSERVERS(const std::string& FileName, std::vector<TKisServerEntry>& Servers,
                       std::string& Error);

struct TKisBindAddress {
    int Family = 0;       // AF_INET or AF_INET6
    std::string Address;  // numeric address text
};

// The addresses a server listens on, from its adapter type (0 IPv4, 1 IPv6,
// 2 both) and adapter texts; an empty adapter is the any-address. False
// (with Error) when an adapter text is not a numeric address.
bool SERVERBINDADDRESSES(const SERVERINFORECORD& Rec, std::vector<TKisBindAddress>& Out,
                         std::string& Error);

enum class TKisAdmit : uint8_t {
    Accept,
    ServerFull,  // the server's MaxAllowed connections are in use
    DupeIP,      // the address has DupeIPLimit connections to the server
    NoNode,      // every node of the BBS is in use
};

// Whether one more caller may come in, given the connections the server
// already carries and how many of those are from the caller's address.
TKisAdmit ADMITCALLER(const SERVERINFORECORD& Rec, uint32_t ServerConnections, uint32_t SameAddress);

// The lowest node 1..MaxNodes for which InUse is false; 0 when none.
uint16_t PICKNODE(uint16_t MaxNodes, const std::function<bool(uint16_t)>& InUse);

// The connection facts handed to a node.
struct TKisCaller {
    uint16_t Node = 0;
    std::string IPAddress;
    std::string HostName;
    std::string TermType;  // empty: the client did not tell
    uint8_t ConnType = 0;  // 0 telnet
    uint16_t MaxAllowed = 0;
    uint16_t ServerLoad = 0;
    std::string SessionID;
};

// The node's arguments after its program name. -N comes last: the node
// writes its status record the moment it takes the node, with the
// connection type and the server values given before it.
std::vector<std::string> NODEARGUMENTS(const TKisCaller& Caller);

