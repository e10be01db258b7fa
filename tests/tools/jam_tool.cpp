// jam_tool: drives TMSGBASEJAM from the system tests.
//   jam_tool create BASE
//   jam_tool post BASE COUNT [echo|net|local] [TAG]   COUNT messages, one write each
//                               (one open for all; on a failure stderr says "saved N")
//   jam_tool dump BASE          every message as one JSON object per line
//   jam_tool delete BASE NUM...
//   jam_tool edit BASE NUM      new receiver "Joe Edited", MSGID and text
//   jam_tool stats BASE         "high active count"
//   jam_tool lock BASE          prints the WRITEMSG status of one message
//   jam_tool message BASE FROM TO SUBJ private|public TEXT   one local message
//   jam_tool link BASE PARENT CHILD   CHILD replies to PARENT (its first reply)
// Texts are printed byte for byte as \u00XX escapes where not plain ASCII.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/BBS_DATABASE.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "tests/support/json_text.h"

namespace {

TMSGBASEJAM* Open(const std::string& Path) {
    TMSGBASEJAM* b = TMSGBASEJAM::INIT();
    b->SETMSGPATH(Path);
    b->SETTEMPFILE(Path + ".ovl");
    if (b->OPENMSGBASE() != 0) {
        std::fprintf(stderr, "cannot open %s\n", Path.c_str());
        std::exit(2);
    }
    return b;
}

int Post(TMSGBASEJAM* b, int Count, const std::string& Kind, const std::string& Tag) {
    const MSGMAILTYPE type = Kind == "echo" ? mmtEcho : Kind == "net" ? mmtNet : mmtLocal;
    RECECHOMAILADDR orig{2, 200, 1, 0}, dest{2, 200, 2, 0};
    for (int i = 0; i < Count; ++i) {
        const std::string id = Tag + "-" + std::to_string(i);
        b->STARTNEWMSG();
        b->SETFROM("Kelvox Writer");
        b->SETTO(type == mmtNet ? "Remote Sysop" : "All");
        b->SETSUBJ("Subject " + id);
        b->SETORIG(orig);
        if (type == mmtNet) b->SETDEST(dest);
        b->SETLOCAL(true);
        b->SETMAILTYPE(type);
        if (type != mmtLocal) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "%08x", unsigned(0x10000000u + i));
            b->DOKLUDGELN("\x01MSGID: 2:200/1 " + std::string(serial) + Tag);
            b->DOKLUDGELN("\x01PID: Kelvox");
        }
        b->DOSTRINGLN("Message " + id);
        b->DOSTRINGLN("Second line of " + id);
        if (type == mmtEcho) {
            b->DOSTRINGLN("--- Kelvox");
            b->DOSTRINGLN(" * Origin: Kelvox test (2:200/1)");
        }
        const uint16_t st = b->WRITEMSG(0xFFFFFFFFu);
        if (st != 0) {
            std::printf("status %u\n", st);
            std::fprintf(stderr, "saved %d\n", i);
            return 1;
        }
    }
    return 0;
}

void Dump(TMSGBASEJAM* b) {
    b->SEEKFIRST(1);
    while (b->SEEKFOUND()) {
        b->MSGSTARTUP();
        b->MSGTXTSTARTUP();
        std::string lines = "[";
        bool first = true;
        while (!b->EOM()) {
            lines += (first ? "" : ",") + Json(b->GETNEXTLINE());
            first = false;
        }
        lines += "]";
        std::printf("{\"num\":%lld,\"from\":%s,\"to\":%s,\"subj\":%s,\"orig\":%s,\"dest\":%s,"
                    "\"sent\":%d,\"deleted\":%d,\"local\":%d,\"private\":%d,\"lines\":%s}\n",
                    static_cast<long long>(b->GETMSGNUM()), Json(b->GETFROM()).c_str(),
                    Json(b->GETTO()).c_str(), Json(b->GETSUBJ()).c_str(),
                    Json(ADDR2STR(b->GETORIGADDR(), true)).c_str(),
                    Json(ADDR2STR(b->GETDESTADDR(), true)).c_str(), b->ISSENT(), b->ISDELETED(),
                    b->ISLOCAL(), b->ISPRIV(), lines.c_str());
        b->SEEKNEXT();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string cmd = argv[1], path = argv[2];
    if (cmd == "create") {
        TMSGBASEJAM* b = TMSGBASEJAM::INIT();
        b->SETMSGPATH(path);
        const bool ok = b->CREATEBASE();
        b->DONE();
        return ok ? 0 : 1;
    }
    TMSGBASEJAM* b = Open(path);
    int rc = 0;
    if (cmd == "post" && argc >= 4) {
        rc = Post(b, std::atoi(argv[3]), argc > 4 ? argv[4] : "echo", argc > 5 ? argv[5] : "k");
    } else if (cmd == "dump") {
        Dump(b);
    } else if (cmd == "delete") {
        for (int i = 3; i < argc; ++i) {
            b->SEEKFIRST(std::atoll(argv[i]));
            if (!b->SEEKFOUND()) continue;
            b->MSGSTARTUP();
            if (b->GETMSGNUM() == std::atoll(argv[i])) b->DELETEMSG();
            if (b->LastError != 0) rc = 1;
        }
    } else if (cmd == "edit" && argc >= 4) {
        b->SEEKFIRST(std::atoll(argv[3]));
        b->MSGSTARTUP();
        b->SETTO("Joe Edited");
        b->EDITMSGINIT();
        b->DOKLUDGELN("\x01MSGID: 2:200/1 edited");
        b->DOSTRINGLN("Edited text");
        b->EDITMSGSAVE(false);
        rc = b->LastError != 0;
    } else if (cmd == "message" && argc >= 8) {
        b->STARTNEWMSG();
        b->SETFROM(argv[3]);
        b->SETTO(argv[4]);
        b->SETSUBJ(argv[5]);
        b->SETLOCAL(true);
        b->SETPRIV(std::string(argv[6]) == "private");
        b->SETMAILTYPE(mmtLocal);
        b->DOSTRINGLN(argv[7]);
        rc = b->WRITEMSG(0xFFFFFFFFu) != 0;
    } else if (cmd == "link" && argc >= 5) {
        b->SEEKFIRST(std::atoll(argv[4]));
        b->MSGSTARTUP();
        b->SETREPLYTO(std::atoll(argv[3]));
        b->REWRITEHDR();
        b->SEEKFIRST(std::atoll(argv[3]));
        b->MSGSTARTUP();
        b->SETREPLYFIRST(std::atoll(argv[4]));
        b->REWRITEHDR();
        rc = b->LastError != 0;
    } else if (cmd == "stats") {
        std::printf("%lld %lld %lld\n", static_cast<long long>(b->GETHIGHMSGNUM()),
                    static_cast<long long>(b->GETHIGHACTIVEMSGNUM()),
                    static_cast<long long>(b->NUMBEROFMSGS()));
    } else if (cmd == "lock") {
        rc = Post(b, 1, "local", "lock");
    } else {
        rc = 2;
    }
    b->CLOSEMSGBASE();
    b->DONE();
    return rc;
}
