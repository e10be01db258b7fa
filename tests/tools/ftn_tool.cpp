// kutil's FTN routines that no task drives yet (the tosser and the export
// are not in this build), for the system tests against crashmail and
// binkd. Every command takes the BBS root first and reads its kelvox.dat.
//
//   ftn_tool ROOT bundle                  BUNDLEMESSAGES over ROOT's packet folder
//   ftn_tool ROOT read PKT                every message of PKT, one JSON line each
//   ftn_tool ROOT netmail PKT NODE [via]  ADDNETMAILTOPKT of each message of PKT
//   ftn_tool ROOT clear NODE              CLEAROUTBOUND: the busy name, then the queue
//   ftn_tool ROOT areafix BASE            SENDAREAFIX for the base of that index
//   ftn_tool ROOT unflow FILE NODE        READFLOWFILE

#include <cstdio>
#include <string>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "kutil/KUTIL_Database.h"
#include "kutil/KUTIL_EchoCore.h"
#include "kutil/KUTIL_EchoExport.h"
#include "kutil/KUTIL_Status.h"
#include "tests/support/json_text.h"

namespace {

std::string Addr(const RECECHOMAILADDR& A) {
    return std::to_string(A.Zone) + ":" + std::to_string(A.Net) + "/" + std::to_string(A.Node) + "." +
           std::to_string(A.Point);
}

bool Node(const char* Index, RECECHOMAILNODE& N) {
    if (GETNODEBYINDEX(std::stoi(Index), N)) return true;
    std::fprintf(stderr, "no node %s\n", Index);
    return false;
}

int Read(const std::string& Pkt) {
    TPKTReader r;
    if (!r.OPENPACKET(Pkt)) return 3;
    std::printf("{\"orig\":%s,\"dest\":%s,\"password\":%s}\n", Json(Addr(r.PKTOrig)).c_str(),
                Json(Addr(r.PKTDest)).c_str(), Json(r.PKTPassword).c_str());
    while (r.GETMESSAGE()) {
        std::string lines = "[";
        for (std::size_t i = 0; i < r.MsgText.size(); ++i) lines += (i ? "," : "") + Json(r.MsgText[i]);
        lines += "]";
        std::string path = "[";
        for (std::size_t i = 0; i < r.MsgPath.size(); ++i) path += (i ? "," : "") + Json(r.MsgPath[i]);
        path += "]";
        std::printf("{\"orig\":%s,\"dest\":%s,\"to\":%s,\"from\":%s,\"subj\":%s,\"date\":%s,"
                    "\"time\":%s,\"area\":%s,\"size\":%lld,\"low\":%u,\"high\":%u,\"path\":%s,"
                    "\"lines\":%s}\n",
                    Json(Addr(r.MsgOrig)).c_str(), Json(Addr(r.MsgDest)).c_str(), Json(r.MsgTo).c_str(),
                    Json(r.MsgFrom).c_str(), Json(r.MsgSubj).c_str(), Json(r.MsgDate).c_str(),
                    Json(r.MsgTime).c_str(), Json(r.MsgArea).c_str(), static_cast<long long>(r.MsgSize),
                    r.DupeLow, r.DupeHigh, path.c_str(), lines.c_str());
    }
    r.CLOSEPACKET();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string root = DIRSLASH(argv[1]);
    const std::string cmd = argv[2];
    TBinFile cfg(root + "kelvox.dat");
    if (!IORESET(cfg, sizeof(RECCONFIG), fmRWDenyNone) || !IOREAD(cfg, &BBSCFG)) return 2;
    cfg.Close();
    KUTIL.TempPath = BBSCFG.SystemPath.str() + "temputil/";
    KUTIL.PacketPath = BBSCFG.SystemPath.str() + "kutilpkt/";
    DIRCREATE(KUTIL.TempPath);
    DIRCREATE(KUTIL.PacketPath);
    RECECHOMAILNODE node{};
    if (cmd == "bundle") {
        BUNDLEMESSAGES();
        return 0;
    }
    if (cmd == "read" && argc > 3) return Read(argv[3]);
    if (cmd == "netmail" && argc > 4) {
        if (!Node(argv[4], node)) return 2;
        const bool via = argc > 5 && std::string(argv[5]) == "via";
        TPKTReader r;
        if (!r.OPENPACKET(argv[3])) return 3;
        int written = 0, held = 0;
        while (r.GETMESSAGE()) (ADDNETMAILTOPKT(node, r, via) ? written : held)++;
        std::printf("written %d held %d\n", written, held);
        return held ? 4 : 0;
    }
    if (cmd == "clear" && argc > 3) {
        if (!Node(argv[3], node)) return 2;
        TProtocolQueue q;
        std::string busy;
        CLEAROUTBOUND(0, q, false, busy, true, node);
        std::printf("busy %s\n", busy.c_str());
        for (const auto& e : q.QData)
            std::printf("%s%s %s %lld %d\n", e.FilePath.c_str(), e.FileName.c_str(), e.FileNew.c_str(),
                        static_cast<long long>(e.FileSize), e.Status);
        if (!busy.empty()) FILEERASE(busy);
        return busy.empty() ? 4 : 0;
    }
    if (cmd == "areafix" && argc > 3) {
        RECMESSAGEBASE base{};
        if (GETMBASEBYINDEX(std::stoi(argv[3]), base) < 0) return 2;
        std::string error;
        SENDAREAFIX(base, error);
        std::printf("%s\n", error.c_str());
        return error.empty() ? 0 : 4;
    }
    if (cmd == "unflow" && argc > 4) {
        if (!Node(argv[4], node)) return 2;
        return READFLOWFILE(argv[3], node) ? 0 : 4;
    }
    return 2;
}
