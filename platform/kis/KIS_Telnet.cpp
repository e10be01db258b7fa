#include "platform/kis/KIS_Telnet.h"

// The commands and options are the foundation's (Lib_Socket).
using namespace Telnet;

std::string TKisTelnet::Start() {
    std::string out;
    Ask(out, WILL, OPT_ECHO);
    Ask(out, WILL, OPT_SGA);
    Ask(out, WILL, OPT_BINARY);
    Ask(out, DO, OPT_BINARY);
    Ask(out, DO, OPT_TTYPE);
    Ask(out, DO, OPT_NAWS);
    return out;
}

void TKisTelnet::Ask(std::string& Out, uint8_t Cmd, uint8_t Opt) {
    TOptionSide& side = (Cmd == WILL) ? Us[Opt] : Him[Opt];
    side.Pending = true;
    Out += static_cast<char>(IAC);
    Out += static_cast<char>(Cmd);
    Out += static_cast<char>(Opt);
}

bool TKisTelnet::WeSupport(uint8_t Opt) {
    return Opt == OPT_BINARY || Opt == OPT_ECHO || Opt == OPT_SGA;
}

bool TKisTelnet::HeMaySupport(uint8_t Opt) {
    return Opt == OPT_BINARY || Opt == OPT_SGA || Opt == OPT_TTYPE || Opt == OPT_NAWS;
}

// Answers follow RFC 854's rule against loops: a request for the state an
// option is already in, or the answer to our own request, gets no reply.
void TKisTelnet::Negotiate(uint8_t Cmd, uint8_t Opt, std::string& Reply) {
    auto reply = [&](uint8_t word) {
        Reply += static_cast<char>(IAC);
        Reply += static_cast<char>(word);
        Reply += static_cast<char>(Opt);
    };
    switch (Cmd) {
        case WILL: {
            TOptionSide& s = Him[Opt];
            if (!HeMaySupport(Opt)) {
                reply(DONT);
            } else if (!s.Enabled) {
                if (!s.Pending) reply(DO);
                s.Enabled = true;
                s.Pending = false;
                HisOptionOn(Opt, Reply);
            }
            break;
        }
        case WONT: {
            TOptionSide& s = Him[Opt];
            if (s.Enabled) reply(DONT);
            if (s.Enabled || s.Pending) {
                s.Enabled = false;
                s.Pending = false;
            }
            HisOptionOff(Opt);
            break;
        }
        case DO: {
            TOptionSide& s = Us[Opt];
            if (!WeSupport(Opt)) {
                reply(WONT);
            } else if (!s.Enabled) {
                if (!s.Pending) reply(WILL);
                s.Enabled = true;
                s.Pending = false;
            }
            break;
        }
        case DONT: {
            TOptionSide& s = Us[Opt];
            if (s.Enabled) reply(WONT);
            s.Enabled = false;
            s.Pending = false;
            break;
        }
        default:
            break;
    }
}

void TKisTelnet::HisOptionOn(uint8_t Opt, std::string& Reply) {
    if (Opt == OPT_TTYPE) {
        const char send[] = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OPT_TTYPE),
                             static_cast<char>(TTYPE_SEND), static_cast<char>(IAC), static_cast<char>(SE)};
        Reply.append(send, sizeof send);
    }
}

void TKisTelnet::HisOptionOff(uint8_t Opt) {
    // A refusal is an answer too: the node starts without that fact.
    if (Opt == OPT_TTYPE) TermTypeSettled = true;
    if (Opt == OPT_NAWS) SizeSettled = true;
}

void TKisTelnet::SubnegotiationDone() {
    if (SubOverflow) return;
    if (SubOpt == OPT_NAWS && SubBuf.size() == 4) {
        auto byte = [&](std::size_t i) { return static_cast<uint16_t>(static_cast<uint8_t>(SubBuf[i])); };
        const uint16_t w = static_cast<uint16_t>((byte(0) << 8) | byte(1));
        const uint16_t h = static_cast<uint16_t>((byte(2) << 8) | byte(3));
        SizeSettled = true;
        // RFC 1073: zero means the client does not know that dimension.
        if (w > 0 && h > 0) {
            Width = w;
            Height = h;
            ++SizeReports;
        }
    } else if (SubOpt == OPT_TTYPE && !SubBuf.empty() && static_cast<uint8_t>(SubBuf[0]) == TTYPE_IS) {
        // The text ends up on the node's command line and in its records:
        // keep printable ASCII only, never spaces or controls.
        TermType = PLAINTEXT(SubBuf.substr(1), MaxTermType);
        TermTypeSettled = true;
    }
}

void TKisTelnet::DataByte(uint8_t B, std::string& Data) {
    if (!BinaryIn()) {
        // NVT end of line: CR NUL is a bare CR, CR LF is the Enter key. The
        // node reads Enter as CR, as it does from a local keyboard.
        if (InCR) {
            InCR = false;
            if (B == 0 || B == '\n') return;
        }
        if (B == '\r') InCR = true;
    }
    Data += static_cast<char>(B);
}

void TKisTelnet::Receive(const uint8_t* Buf, std::size_t Count, std::string& Data, std::string& Reply) {
    for (std::size_t i = 0; i < Count; ++i) {
        const uint8_t b = Buf[i];
        switch (State) {
            case TState::Data:
                if (b == IAC)
                    State = TState::Iac;
                else
                    DataByte(b, Data);
                break;
            case TState::Iac:
                if (b == IAC) {
                    DataByte(b, Data);
                    State = TState::Data;
                } else if (b >= WILL && b <= DONT) {
                    Command = b;
                    State = TState::Command;
                } else if (b == SB) {
                    State = TState::SubOption;
                } else {
                    // NOP, GA, AYT, BRK ...: nothing the node has a use for.
                    State = TState::Data;
                }
                break;
            case TState::Command:
                Negotiate(Command, b, Reply);
                State = TState::Data;
                break;
            case TState::SubOption:
                SubOpt = b;
                SubBuf.clear();
                SubOverflow = false;
                State = TState::SubData;
                break;
            case TState::SubData:
                if (b == IAC) {
                    State = TState::SubIac;
                } else if (SubBuf.size() < MaxSubneg) {
                    SubBuf += static_cast<char>(b);
                } else {
                    SubOverflow = true;
                }
                break;
            case TState::SubIac:
                if (b == IAC) {
                    if (SubBuf.size() < MaxSubneg)
                        SubBuf += static_cast<char>(b);
                    else
                        SubOverflow = true;
                    State = TState::SubData;
                } else if (b == SE) {
                    SubnegotiationDone();
                    State = TState::Data;
                } else {
                    // A command inside a subnegotiation ends it unfinished;
                    // the byte is read as the command it is.
                    State = TState::Iac;
                    --i;
                }
                break;
        }
    }
}

void TKisTelnet::Send(const uint8_t* Buf, std::size_t Count, std::string& Out) {
    const bool binary = BinaryOut();
    for (std::size_t i = 0; i < Count; ++i) {
        const uint8_t b = Buf[i];
        Out += static_cast<char>(b);
        if (b == IAC) {
            Out += static_cast<char>(IAC);
        } else if (b == '\r' && !binary && (i + 1 == Count || Buf[i + 1] != '\n')) {
            // A CR whose LF may follow in the next chunk still goes as CR
            // NUL; CR NUL LF shows the same on every terminal.
            Out += '\0';
        }
    }
}

std::string PLAINTEXT(const std::string& Text, std::size_t Max) {
    std::string t;
    for (const char ch : Text) {
        if (t.size() >= Max) break;
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c > 32 && c < 127) t += ch;
    }
    return t;
}
