// bench-links: kutil jam
//
// Posting, tossing and reading JAM messages through TMSGBASEJAM.
//   bench_jam                 10,000 messages into a new base in a temporary
//                             folder, then all read back; prints both times
//   bench_jam post BASE N     N echomail messages into a base (made when missing)
//   bench_jam toss PKT BASE   every message of an FTN packet (our packet
//                             reader) written into a base (made when missing)
//   bench_jam read BASE       every message: header, subfields, text
// The forms with arguments print "<seconds> <messages>"; bench/bench_jam.py
// times them as whole processes against crashmail tossing the same packet.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/m_DateTime.h"
#include "kutil/KUTIL_EchoCore.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

TMSGBASEJAM* OpenBase(const std::string& Path) {
    TMSGBASEJAM* b = TMSGBASEJAM::INIT();
    if (!b) return nullptr;
    b->SETMSGPATH(Path);
    b->SETTEMPFILE(Path + ".ovl");
    if (b->OPENMSGBASE() != 0 && (!b->CREATEBASE() || b->OPENMSGBASE() != 0)) {
        b->DONE();
        return nullptr;
    }
    return b;
}

// The messages bench_jam.py also hands crashmail, one posting each.
long Post(TMSGBASEJAM* b, long Count) {
    for (long i = 0; i < Count; ++i) {
        const std::string n = std::to_string(i);
        b->STARTNEWMSG();
        b->SETFROM("Sender " + n);
        b->SETTO("Reader " + n);
        b->SETSUBJ("Benchmark " + n);
        b->SETORIG({2, 200, 2, 0});
        b->SETMAILTYPE(mmtEcho);
        b->DOKLUDGELN("\x01MSGID: 2:200/2 " + n);
        b->DOSTRINGLN("Body " + n);
        b->DOSTRINGLN("A second line of text for message " + n);
        b->DOSTRINGLN("--- bench");
        b->DOSTRINGLN(" * Origin: bench (2:200/2)");
        b->DOKLUDGELN("SEEN-BY: 200/1 2");
        b->DOKLUDGELN("\x01PATH: 200/2");
        if (b->WRITEMSG(0xFFFFFFFFu) != 0) return i;
    }
    return Count;
}

// Every message of the packet, as a tosser stores echomail: kludges,
// SEEN-BY and PATH as kludges, the rest as text.
long Toss(TMSGBASEJAM* b, const std::string& Packet) {
    TPKTReader pkt;
    if (!pkt.OPENPACKET(Packet)) return 0;
    long count = 0;
    while (pkt.GETMESSAGE()) {
        b->STARTNEWMSG();
        b->SETFROM(pkt.MsgFrom);
        b->SETTO(pkt.MsgTo);
        b->SETSUBJ(pkt.MsgSubj);
        b->SETORIG(pkt.MsgOrig);
        b->SETDEST(pkt.MsgDest);
        b->SETDATETIME(DATESTR2DT(pkt.MsgDate + " " + pkt.MsgTime));
        b->SETMAILTYPE(mmtEcho);
        for (const std::string& l : pkt.MsgText) {
            if ((!l.empty() && l[0] == '\x01') || l.rfind("SEEN-BY", 0) == 0) b->DOKLUDGELN(l);
            else b->DOSTRINGLN(l);
        }
        if (b->WRITEMSG(0xFFFFFFFFu) != 0) break;
        ++count;
    }
    pkt.CLOSEPACKET();
    return count;
}

long ReadAll(TMSGBASEJAM* b) {
    long count = 0;
    std::size_t bytes = 0;
    for (b->SEEKFIRST(1); b->SEEKFOUND(); b->SEEKNEXT()) {
        b->MSGSTARTUP();
        b->MSGTXTSTARTUP();
        bytes += b->GETFROM().size() + b->GETSUBJ().size();
        while (!b->EOM()) bytes += b->GETNEXTLINE().size();
        ++count;
    }
    return bytes > 0 ? count : 0;
}

int Close(TMSGBASEJAM* b, int rc) {
    b->CLOSEMSGBASE();
    b->DONE();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        const std::string cmd = argv[1];
        if (cmd == "toss" && argc < 4) return 2;
        TMSGBASEJAM* b = OpenBase(argv[cmd == "toss" ? 3 : 2]);
        if (!b) return 1;
        const auto start = Clock::now();
        const long done = cmd == "post" && argc >= 4 ? Post(b, std::atol(argv[3]))
                          : cmd == "toss"            ? Toss(b, argv[2])
                                                     : ReadAll(b);
        std::printf("%.4f %ld\n", Seconds(start), done);
        return Close(b, 0);
    }
    const auto dir = std::filesystem::temp_directory_path() / "kvx-bench-jam";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench").string();
    TMSGBASEJAM* b = TMSGBASEJAM::INIT();
    b->SETMSGPATH(path);
    if (!b->CREATEBASE() || b->OPENMSGBASE() != 0) return 1;
    auto start = Clock::now();
    const long posted = Post(b, 10000);
    const double post = Seconds(start);
    start = Clock::now();
    const long read = ReadAll(b);
    const double readTime = Seconds(start);
    std::printf("posted %ld messages in %.3f s (%.1f us each)\n", posted, post, post * 1e6 / posted);
    std::printf("read %ld messages in %.3f s (%.1f us each)\n", read, readTime,
                readTime * 1e6 / std::max(read, 1L));
    Close(b, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
