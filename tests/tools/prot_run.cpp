// Runs one built-in transfer protocol over standard input and output, for
// the tests against lrzsz. The log events go to a file (or standard error)
// as DSZ-style lines:
//   <code> <bytes> <bps> bps <cps> cps <errors> errors 0 <block> <name> -1
// with the code the protocol letter (upper case received, lower case sent),
// E for a failed and s for a skipped file; a starting file is "> <name>".
//
// prot_run <xmodem|xmodemcrc|ymodem|ymodemg|zmodem|zmodem8> <send|receive>
//          [--dest DIR] [--log FILE] [--handshake-wait HS] [--block-wait HS]
//          [--no-resume] [--manage N] [--crc16] [FILE...]
// Receiving with XMODEM takes the one file name to write.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filebase/M_PROT_BASE.h"
#include "filebase/M_PROT_XMODEM.h"
#include "filebase/M_PROT_YMODEM.h"
#include "filebase/M_PROT_ZMODEM.h"
#include "foundation/Lib_Socket.h"
#include "foundation/m_DateTime.h"

namespace {

FILE* logOut = stderr;
char protoLetter = 'X';

void logEvent(ABSTRACTPROTOCOL& P, LOGFILETYPE Event) {
    if (Event == lfReceiveStart || Event == lfTransmitStart) {
        std::fprintf(logOut, "> %s\n", P.PathName.c_str());
        std::fflush(logOut);
        return;
    }
    char code;
    switch (Event) {
        case lfReceiveOk: code = protoLetter; break;
        case lfTransmitOk: code = char(protoLetter + ('a' - 'A')); break;
        case lfReceiveSkip:
        case lfTransmitSkip: code = 's'; break;
        default: code = 'E'; break;
    }
    int32_t secs = std::max<int32_t>(1, TIMERSECONDS() - P.StartTime);
    int32_t bytes = P.BytesTransferred;
    std::fprintf(logOut, "%c %6d %5d bps %4d cps %3d errors 0 %4d %s %d -1\n", code, bytes,
                 bytes / secs * 10, bytes / secs, P.TotalErrors, P.BlockLen, P.PathName.c_str(),
                 P.ProtocolStatus);
    std::fflush(logOut);
}

int usage() {
    std::fprintf(stderr, "usage: prot_run PROTOCOL send|receive [options] [FILE...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string proto = argv[1];
    bool send = std::strcmp(argv[2], "send") == 0;
    if (!send && std::strcmp(argv[2], "receive") != 0) return usage();
    std::string dest, logName;
    int handshakeWait = -1, blockWait = -1, manage = -1;
    bool noResume = false, crc16 = false;
    std::vector<std::string> files;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--dest") dest = next();
        else if (a == "--log") logName = next();
        else if (a == "--handshake-wait") handshakeWait = std::atoi(next().c_str());
        else if (a == "--block-wait") blockWait = std::atoi(next().c_str());
        else if (a == "--manage") manage = std::atoi(next().c_str());
        else if (a == "--no-resume") noResume = true;
        else if (a == "--crc16") crc16 = true;
        else files.push_back(a);
    }
    if (!logName.empty()) {
        logOut = std::fopen(logName.c_str(), "a");
        if (logOut == nullptr) return 2;
    }

    // A closed line is a failed write, not the end of the program (as on a
    // node, whose line is a terminal).
    std::signal(SIGPIPE, SIG_IGN);
    TSocketSTDIO sock(65536, 16384);
    std::unique_ptr<ABSTRACTPROTOCOL> p;
    if (proto == "xmodem" || proto == "xmodemcrc") {
        protoLetter = 'X';
        auto* x = new XMODEMPROTOCOL(&sock, proto == "xmodem", false);
        if (blockWait >= 0) x->BlockWait = uint16_t(blockWait);
        p.reset(x);
    } else if (proto == "ymodem" || proto == "ymodemg") {
        protoLetter = 'Y';
        auto* y = new YMODEMPROTOCOL(&sock, true, proto == "ymodemg");
        if (blockWait >= 0) y->BlockWait = uint16_t(blockWait);
        p.reset(y);
    } else if (proto == "zmodem" || proto == "zmodem8") {
        protoLetter = 'Z';
        auto* z = new ZMODEMPROTOCOL(&sock, proto == "zmodem8");
        if (noResume) z->Resume = false;
        if (manage >= 0) z->ManageOption = uint16_t(manage);
        if (crc16) z->UseCRC32 = false;
        p.reset(z);
    } else {
        return usage();
    }
    if (handshakeWait >= 0) p->HandshakeWait = uint16_t(handshakeWait);
    p->SETLOGFILEPROC(logEvent);
    p->SETDESTINATIONDIRECTORY(dest);

    uint8_t* list = nullptr;
    if (send) {
        p->MAKEFILELIST(list, FILELISTSIZE);
        for (const auto& f : files) p->ADDFILETOLIST(list, f);
        p->SETFILELIST(list);
        p->PROTOCOLTRANSMIT();
    } else {
        if (proto.rfind("xmodem", 0) == 0) {
            if (files.size() != 1) return usage();
            p->SETRECEIVEFILENAME(files[0]);
        }
        p->PROTOCOLRECEIVE();
    }
    uint16_t status = p->ProtocolStatus;
    if (list != nullptr) p->DISPOSEFILELIST(list, FILELISTSIZE);
    std::fprintf(logOut, "status %u\n", status);
    if (logOut != stderr) std::fclose(logOut);
    return status == 0 ? 0 : 1;
}
