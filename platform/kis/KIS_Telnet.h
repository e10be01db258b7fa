#pragma once
// The server side of a telnet connection (RFC 854, with BINARY 856, ECHO
// 857, SGA 858, TTYPE 1091 and NAWS 1073): turns what a caller's client
// sends into the bytes the node reads, answers option negotiation, and turns
// the node's output into what goes on the wire. It does no I/O itself, so
// the relay can drive many connections from one poll loop.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Lib_Socket.h"

class TKisTelnet {
public:
    // RFC 1091 limits a terminal type to 40 characters.
    static constexpr std::size_t MaxTermType = 40;
    // Longest subnegotiation kept; anything longer is dropped unread.
    static constexpr std::size_t MaxSubneg = 64;

    // What a connection sends first: we echo and suppress go-ahead (the
    // node does its own echo, one key at a time), offer binary both ways,
    // and ask for the terminal type and the window size.
    std::string Start();

    // Decodes Count bytes from the client. Data for the node is appended to
    // Data, answers to the client to Reply.
    void Receive(const uint8_t* Buf, std::size_t Count, std::string& Data, std::string& Reply);

    // Encodes node output for the client, appended to Out: IAC doubled, and
    // while we do not send binary, a CR not followed by LF goes as CR NUL.
    void Send(const uint8_t* Buf, std::size_t Count, std::string& Out);

    // The last window size the client reported; 0 while unknown.
    uint16_t Width = 0;
    uint16_t Height = 0;
    // Goes up by one with every window size report, so the relay can tell
    // a change from the last size it passed on.
    uint32_t SizeReports = 0;
    // The client's terminal type: printable ASCII only, at most MaxTermType.
    std::string TermType;

    // Both questions of Start have their answer (either way), so a node can
    // start with everything the client was willing to tell.
    bool Settled() const { return TermTypeSettled && SizeSettled; }
    // The client sends binary: its CR is not followed by a NUL or LF to drop.
    bool BinaryIn() const { return Him[Telnet::OPT_BINARY].Enabled; }
    // We send binary: output goes out as it is, IAC doubled.
    bool BinaryOut() const { return Us[Telnet::OPT_BINARY].Enabled; }
    bool Echoing() const { return Us[Telnet::OPT_ECHO].Enabled; }

private:
    // One side of an option: in force, or asked for and not yet answered.
    struct TOptionSide {
        bool Enabled = false;
        bool Pending = false;
    };
    TOptionSide Us[256];   // options we perform (we say WILL)
    TOptionSide Him[256];  // options the client performs (we say DO)

    enum class TState : uint8_t { Data, Iac, Command, SubOption, SubData, SubIac };
    TState State = TState::Data;
    uint8_t Command = 0;
    uint8_t SubOpt = 0;
    std::string SubBuf;
    bool SubOverflow = false;
    bool InCR = false;  // the last data byte from the client was CR (non-binary)
    bool TermTypeSettled = false;
    bool SizeSettled = false;

    static bool WeSupport(uint8_t Opt);
    static bool HeMaySupport(uint8_t Opt);
    void Ask(std::string& Out, uint8_t Cmd, uint8_t Opt);
    void Negotiate(uint8_t Cmd, uint8_t Opt, std::string& Reply);
    void HisOptionOn(uint8_t Opt, std::string& Reply);
    void HisOptionOff(uint8_t Opt);
    void SubnegotiationDone();
    void DataByte(uint8_t B, std::string& Data);
};

// Printable ASCII of Text (no spaces or controls), at most Max characters:
// what a peer-given name may carry onto a command line or into a record.
std::string PLAINTEXT(const std::string& Text, std::size_t Max);
