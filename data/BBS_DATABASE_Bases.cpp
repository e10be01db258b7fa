#include "data/BBS_DATABASE.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "data/BBS_COMMON.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/LIB_CRYPTO_HASH.h"
#include "foundation/LIB_CRYPTO_KDF.h"
#include "foundation/LIB_CRYPTO_SHA512.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_CRC.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Output.h"
#include "foundation/m_Random.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"

// ===== Bases, file lists, FTN addresses and echomail nodes ==================

namespace {

std::string DataFile(const std::string& Name) { return BBSCFG.DataPath.str() + Name; }

// Reads record Num (0-based) of a record file; Out is changed only on success.
template <typename Rec>
bool ReadRecordAt(const std::string& Path, int32_t Num, Rec& Out) {
    if (Num < 0) return false;
    TBinFile f(Path);
    if (!IORESET(f, sizeof(Rec), fmRWDenyNone)) return false;
    Rec r;
    bool ok = IOSEEK(f, Num) && IOREAD(f, &r);
    f.Close();
    if (ok) Out = r;
    return ok;
}

// Scans a list from the start for the first record that Match takes:
// its 0-based position, or -1 (also when the list cannot be opened).
template <typename Rec, typename Pred>
int32_t ScanList(const std::string& Path, int32_t BufSize, Rec& Out, Pred Match) {
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, Path, BufSize, sizeof(Rec), 1, fmRWDenyNone, 0)) return -1;
    Rec r;
    int32_t found = -1;
    while (fb->READRECORD(&r)) {
        if (Match(r)) {
            Out = r;
            found = static_cast<int32_t>(fb->FILEPOSRECORD()) - 1;
            break;
        }
    }
    fb->CLOSESTREAM();
    return found;
}

// Opens an existing file, or creates it only when it does not exist: a file
// held by another process must never be emptied by the create.
bool OpenOrCreate(TBinFile& F, uint16_t RecSize, uint8_t Mode) {
    if (IORESET(F, RecSize, Mode)) return true;
    if (IOCODE != IO_FILENOTFOUND) return false;
    bool created = false;
    return IOOPENCREATE(F, RecSize, Mode, created);
}

std::string GroupFile(bool MsgGroups) {
    return DataFile(MsgGroups ? "groups_g.dat" : "groups_f.dat");
}

std::string ScanFile(const RECMESSAGEBASE& Base) {
    return Base.Path.str() + Base.FileName.str() + ".scn";
}

std::string ExportFile(uint8_t Kind, const void* Base) {
    if (Base == nullptr) return {};
    if (Kind == EXPORTMSGBASE) {
        const auto* b = static_cast<const RECMESSAGEBASE*>(Base);
        return b->Path.str() + b->FileName.str() + ".lnk";
    }
    if (Kind == EXPORTFILEBASE) {
        const auto* b = static_cast<const RECFILEBASE*>(Base);
        return DataFile(b->FileName.str() + ".lnk");
    }
    return {};
}

std::string FileListPath(const RECFILEBASE& Base, const char* Ext) {
    return DataFile(Base.FileName.str() + Ext);
}

bool IsAddressEqual(const RECECHOMAILADDR& A, const RECECHOMAILADDR& B) {
    return A.Zone == B.Zone && A.Net == B.Net && A.Node == B.Node && A.Point == B.Point;
}

bool IsFidoZone(uint16_t Zone) { return Zone >= 1 && Zone <= 6; }

}  // namespace

// --- Base lists, groups and QWK networks --------------------------------------

bool OPENMBASELIST(std::unique_ptr<TFileBuffer>& FB, uint8_t OpenMode) {
    return FBOPEN(FB, DataFile("mbases.dat"), 16384, sizeof(RECMESSAGEBASE), OpenMode,
                  fmRWDenyNone, 0);
}

bool OPENFILEBASE(std::unique_ptr<TFileBuffer>& FB, uint8_t OpenMode, uint8_t ShareMode) {
    return FBOPEN(FB, DataFile("fbases.dat"), 16384, sizeof(RECFILEBASE), OpenMode, ShareMode, 0);
}

bool GETMBASEBYNUM(int32_t Num, RECMESSAGEBASE& Base) {
    return ReadRecordAt(DataFile("mbases.dat"), Num, Base);
}

int32_t GETMBASEBYINDEX(int32_t Index, RECMESSAGEBASE& Base) {
    return ScanList(DataFile("mbases.dat"), 16384, Base,
                    [&](const RECMESSAGEBASE& r) { return r.Index == Index; });
}

bool GETFBASEBYNUM(int32_t Num, RECFILEBASE& Base) {
    return ReadRecordAt(DataFile("fbases.dat"), Num - 1, Base);
}

int32_t GETFBASEBYINDEX(int32_t Index, RECFILEBASE& Base) {
    return ScanList(DataFile("fbases.dat"), 16384, Base,
                    [&](const RECFILEBASE& r) { return r.Index == Index; });
}

bool GETGROUPBYNUM(int32_t Num, bool MsgGroups, RECGROUP& Group) {
    return ReadRecordAt(GroupFile(MsgGroups), Num, Group);
}

int32_t GETGROUPBYID(int32_t Index, bool MsgGroups, RECGROUP& Group) {
    return ScanList(GroupFile(MsgGroups), 8192, Group,
                    [&](const RECGROUP& r) { return r.Index == Index; });
}

bool GETQWKNETBYINDEX(int32_t Index, RECQWKNETWORK& Net) {
    return ScanList(DataFile("qwknet.dat"), 8192, Net,
                    [&](const RECQWKNETWORK& r) { return r.Index == Index; }) >= 0;
}

bool GETMBASEBYNETZONE(uint16_t Zone, RECMESSAGEBASE& Base) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return false;
    RECMESSAGEBASE r;
    bool haveFallback = false;
    bool matched = false;
    while (fb->READRECORD(&r)) {
        if (r.NetType != 3) continue;
        Base = r;
        haveFallback = true;
        // A slot outside 1..50 names no address and so no zone.
        if (r.NetAddr >= 1 && r.NetAddr <= 50 && BBSCFG.NetAddress[r.NetAddr - 1].Zone == Zone) {
            matched = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    return matched || haveFallback;
}

// --- Scan settings ------------------------------------------------------------

int32_t GETMESSAGESCAN(int32_t UserIdx, const RECMESSAGEBASE& Base, RECMESSAGESCAN& Scan) {
    Scan.UserIdx = UserIdx;
    Scan.NewScan = Base.DefNScan;
    Scan.QwkScan = Base.DefQScan;
    std::unique_ptr<TFileBuffer> fb;
    // A read makes no file: a base nobody has set a scan for has none.
    if (!FBOPEN(fb, ScanFile(Base), 8192, sizeof(RECMESSAGESCAN), 1, fmRWDenyNone, 0))
        return IOCODE == IO_FILENOTFOUND && DIREXISTS(Base.Path.str()) ? -1 : -2;
    RECMESSAGESCAN r;
    int32_t pos = -1;
    while (fb->READRECORD(&r)) {
        if (r.UserIdx != UserIdx) continue;
        pos = static_cast<int32_t>(fb->FILEPOSRECORD());
        Scan.NewScan = r.NewScan == 2 ? 1 : r.NewScan;
        Scan.QwkScan = r.QwkScan == 2 ? 1 : r.QwkScan;
        break;
    }
    fb->CLOSESTREAM();
    if (pos > 0) {
        if (Base.DefNScan == 2) Scan.NewScan = 2;
        if (Base.DefQScan == 2) Scan.QwkScan = 2;
    }
    return pos;
}

bool PUTMESSAGESCAN(int32_t UserIdx, const RECMESSAGEBASE& Base, const RECMESSAGESCAN& Scan) {
    // Exclusive for the look-up and the write together: two nodes appending
    // records for different users at once would otherwise both write at the
    // same end of file and one record would be lost.
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, ScanFile(Base), 4096, sizeof(RECMESSAGESCAN), 2, fmRWExclusive, 0))
        return false;
    RECMESSAGESCAN r;
    int64_t at = -1;
    while (fb->READRECORD(&r)) {
        if (r.UserIdx == UserIdx) {
            at = fb->FILEPOSRECORD() - 1;
            break;
        }
    }
    if (at < 0) at = fb->FILESIZERECORD();
    RECMESSAGESCAN out = Scan;
    out.UserIdx = UserIdx;
    bool ok = fb->SEEKRECORD(at);
    if (ok) fb->WRITERECORD(&out);
    return fb->CLOSESTREAM() && ok;
}

// --- Export lists ---------------------------------------------------------------

bool ISEXPORTNODE(uint8_t Kind, const void* Base, int32_t NodeIdx) {
    std::string path = ExportFile(Kind, Base);
    if (path.empty()) return false;
    int32_t found = 0;
    return ScanList(path, 1024, found, [&](int32_t v) { return v == NodeIdx; }) >= 0;
}

bool ADDEXPORTBYBASE(uint8_t Kind, const void* Base, int32_t NodeIdx) {
    std::string path = ExportFile(Kind, Base);
    if (path.empty()) return false;
    // Look and append under one exclusive open, so two writers can neither
    // both append at one end of file nor list the node twice.
    TBinFile f(path);
    if (!OpenOrCreate(f, 4, fmRWExclusive)) return false;
    int64_t count = f.FileSize();
    bool listed = false;
    for (int64_t i = 0; i < count && !listed; ++i) {
        int32_t v = 0;
        if (!IOSEEK(f, i) || !IOREAD(f, &v)) break;
        listed = v == NodeIdx;
    }
    bool ok = listed || (IOSEEK(f, count) && IOWRITE(f, &NodeIdx));
    return f.Close() == 0 && ok;
}

bool REMOVEEXPORTFROMBASE(uint8_t Kind, const void* Base, int32_t NodeIdx) {
    std::string path = ExportFile(Kind, Base);
    if (path.empty()) return false;
    TBinFile f(path);
    if (!IORESET(f, 4, fmRWExclusive)) return IOCODE == IO_FILENOTFOUND;
    bool ok = true;
    int64_t i = 0;
    while (i < f.FileSize()) {
        int32_t v = 0;
        if (!IOSEEK(f, i) || !IOREAD(f, &v)) {
            ok = false;
            break;
        }
        if (v == NodeIdx)
            KILLRECORD(f, static_cast<int32_t>(i + 1), 4);
        else
            ++i;
    }
    return f.Close() == 0 && ok;
}

void REMOVEALLMSGEXPORTS(int32_t NodeIdx) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return;
    RECMESSAGEBASE b;
    bool first = true;
    while (fb->READRECORD(&b)) {
        if (first) {
            first = false;
            continue;
        }
        REMOVEEXPORTFROMBASE(EXPORTMSGBASE, &b, NodeIdx);
    }
    fb->CLOSESTREAM();
}

void REMOVEALLFILEEXPORTS(int32_t NodeIdx) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return;
    RECFILEBASE b;
    while (fb->READRECORD(&b)) REMOVEEXPORTFROMBASE(EXPORTFILEBASE, &b, NodeIdx);
    fb->CLOSESTREAM();
}

// --- Permanent identifiers -----------------------------------------------------

int32_t GENERATEUID(const std::string& FileName, bool Short, int32_t RecSize, int32_t Start) {
    const int32_t idSize = Short ? 2 : 4;
    const int32_t limit = Short ? 65000 : 2000000;
    if (RecSize < idSize) return -1;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, DataFile(FileName + ".dat"), 32768, RecSize, 2, fmRWDenyNone, 0)) return -1;
    int32_t candidate = Start == -1 ? static_cast<int32_t>(fb->FILESIZERECORD()) : Start;
    // One pass collects the identifiers in use; trying candidates against it
    // gives the same answer as rescanning the file after every collision.
    std::vector<bool> taken(static_cast<std::size_t>(limit) + 1, false);
    std::vector<char> rec(static_cast<std::size_t>(RecSize));
    while (fb->READRECORD(rec.data())) {
        int32_t id = 0;
        if (Short) {
            uint16_t v;
            std::memcpy(&v, rec.data(), 2);
            id = v;
        } else {
            std::memcpy(&id, rec.data(), 4);
        }
        if (id >= 1 && id <= limit) taken[static_cast<std::size_t>(id)] = true;
    }
    fb->CLOSESTREAM();
    // Identifiers live in 1..limit; a start outside begins at 1.
    if (candidate < 1 || candidate > limit) candidate = 1;
    const int32_t first = candidate;
    while (taken[static_cast<std::size_t>(candidate)]) {
        candidate = candidate >= limit ? 1 : candidate + 1;
        // Back where we began: every identifier is taken.
        if (candidate == first) return -1;
    }
    return candidate;
}

// --- Message base helpers -----------------------------------------------------

std::string GETORIGINLINE(const RECMESSAGEBASE& Base) {
    std::string origin = Base.Origin.empty() ? BBSCFG.DefaultOrigin.str() : Base.Origin.str();
    std::size_t at = STRUPPER(origin).find("@RANDOM=");
    if (at == std::string::npos) return origin;
    std::string name = STRSTRIPB(origin.substr(at + 8), ' ');
    if (name.find('/') == std::string::npos) name = DataFile(name);
    TKDLStringList lines;
    if (lines.LOADFILE(name, false, false, false) != 0) return {};
    std::vector<std::string> usable;
    for (int32_t i = 0; i < lines.Count; ++i) {
        std::string line = lines.STRINGS(i);
        if (!STRSTRIPB(line, ' ').empty()) usable.push_back(line);
    }
    if (usable.empty()) return {};
    return usable[static_cast<std::size_t>(RANDOMRANGE(0, static_cast<int64_t>(usable.size()) - 1))];
}

void MBASEERASEDATA(const std::string& BaseFile, bool Everything) {
    for (const char* ext : {".jhr", ".jlr", ".jdt", ".jdx", ".xlr"}) FILEERASE(BaseFile + ext);
    if (Everything)
        for (const char* ext : {".scn", ".lnk"}) FILEERASE(BaseFile + ext);
}

// --- File lists ------------------------------------------------------------------

bool OPENFILELIST(const std::string& BaseFileName, std::unique_ptr<TFileBuffer>& List,
                  std::unique_ptr<TFileBuffer>& Desc, uint8_t OpenMode, uint8_t ShareMode) {
    if (BaseFileName.empty()) return false;
    if (!FBOPEN(List, DataFile(BaseFileName + ".dir"), 16384, sizeof(RECFILELIST), OpenMode,
                ShareMode, 0))
        return false;
    if (!FBOPEN(Desc, DataFile(BaseFileName + ".des"), 16384, 1, OpenMode, ShareMode, 0)) {
        List.reset();
        return false;
    }
    return true;
}

int32_t GETFILEFROMBASE(const std::string& FileName, const RECFILEBASE& Base, RECFILELIST& Rec) {
    if (Base.FileName.empty()) return -1;
    return ScanList(FileListPath(Base, ".dir"), 16384, Rec, [&](const RECFILELIST& r) {
        return (r.Flags & FDIRDELETED) == 0 && r.FileName.view() == FileName;
    });
}

int64_t FILELISTKEY(const std::string& FileName) {
    return FileName.empty() ? -1 : STRINGCRC64(STRUPPER(FileName));
}

bool SETFILELISTINDEX(const RECFILEBASE& Base, int32_t Position, const std::string& FileName) {
    int64_t key = FILELISTKEY(FileName);
    TBinFile f(FileListPath(Base, ".dfx"));
    if (!OpenOrCreate(f, 8, fmRWDenyWrite)) return false;
    int64_t at = Position == -1 ? f.FileSize() : Position;
    bool ok = at >= 0 && IOSEEK(f, at) && IOWRITE(f, &key);
    return f.Close() == 0 && ok;
}

namespace {

bool BaseHoldsKey(const RECFILEBASE& Base, int64_t Key) {
    if (Base.FileName.empty()) return false;
    int64_t found = 0;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, FileListPath(Base, ".dfx"), 16384, 8, 1, fmReadOnly, 0)) return false;
    bool hit = false;
    while (!hit && fb->READRECORD(&found)) hit = found == Key;
    fb->CLOSESTREAM();
    return hit;
}

}  // namespace

bool ISDUPLICATEFILE(const RECFILEBASE& Base, const std::string& FileName, bool AllBases) {
    int64_t key = FILELISTKEY(FileName);
    if (!AllBases) return BaseHoldsKey(Base, key);
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENFILEBASE(fb, 1, fmRWDenyNone)) return false;
    RECFILEBASE b;
    bool hit = false;
    while (!hit && fb->READRECORD(&b)) hit = BaseHoldsKey(b, key);
    fb->CLOSESTREAM();
    return hit;
}

int32_t GETTOTALFILES(const RECFILEBASE& Base) {
    if (Base.FileName.empty() || Base.Name == "None") return 0;
    return static_cast<int32_t>(FILEBYTESIZE(FileListPath(Base, ".dir")) /
                                static_cast<int64_t>(sizeof(RECFILELIST)));
}

void GETFILEBASESTATS(const RECFILEBASE& Base, uint32_t Since, int32_t& Total, int32_t& New,
                      uint32_t& Newest) {
    Total = 0;
    New = 0;
    Newest = 0;
    if (Base.FileName.empty() || Base.Name == "None") return;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, FileListPath(Base, ".dir"), 16384, sizeof(RECFILELIST), 1, fmRWDenyNone, 0))
        return;
    RECFILELIST r;
    while (fb->READRECORD(&r)) {
        if (r.Flags & (FDIRDELETED | FDIROFFLINE | FDIRINVALID | FDIRFAILED)) continue;
        // Packed DOS stamps order correctly only as unsigned numbers.
        uint32_t stamp = static_cast<uint32_t>(r.DateTime);
        ++Total;
        if (stamp > Since) ++New;
        if (stamp > Newest) Newest = stamp;
    }
    fb->CLOSESTREAM();
}

bool ISHATCHPENDING(int32_t BaseIdx, const std::string& FileName) {
    TKDLStringList lines;
    if (lines.LOADFILE(DataFile("hatch.dat"), false, false, false) != 0) return false;
    // Anchored at the start of the line: base 2 must not match base 12.
    std::string key = STRI2S(BaseIdx) + ":" + FileName + ":";
    for (int32_t i = 0; i < lines.Count; ++i)
        if (lines.STRINGS(i).starts_with(key)) return true;
    return false;
}

// --- FTN addresses --------------------------------------------------------------

std::string ADDR2STR(const RECECHOMAILADDR& Addr, bool WithPoint) {
    std::string s = STRI2S(Addr.Zone) + ":" + STRI2S(Addr.Net) + "/" + STRI2S(Addr.Node);
    if (WithPoint && Addr.Point != 0) s += "." + STRI2S(Addr.Point);
    return s.substr(0, 20);
}

bool STR2ADDR(const std::string& Text, RECECHOMAILADDR& Addr) {
    std::string s = Text;
    for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@')) {
        std::string before = s.substr(0, at);
        if (before.find(':') != std::string::npos) {
            s = before;  // drops "@domain"
            break;
        }
        s.erase(0, at + 1);  // drops "name@"
    }
    std::size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    std::size_t slash = s.find('/', colon + 1);
    if (slash == std::string::npos) return false;
    std::size_t dot = s.find('.');
    std::size_t nodeEnd = s.find('.', slash + 1);
    if (nodeEnd == std::string::npos) nodeEnd = s.size();
    Addr.Zone = static_cast<uint16_t>(STRS2I(s.substr(0, colon)));
    Addr.Net = static_cast<uint16_t>(STRS2I(s.substr(colon + 1, slash - colon - 1)));
    Addr.Node = static_cast<uint16_t>(STRS2I(s.substr(slash + 1, nodeEnd - slash - 1)));
    Addr.Point = dot == std::string::npos ? 0 : static_cast<uint16_t>(STRS2I(s.substr(dot + 1)));
    return true;
}

RECECHOMAILADDR GETMATCHEDADDRESS(const RECECHOMAILADDR& Own, const RECECHOMAILADDR& Dest) {
    // Unused slots (zone 0) are no address: a destination without a zone
    // must fall through to Own, not get an empty slot.
    for (const RECECHOMAILADDR& a : BBSCFG.NetAddress)
        if (a.Zone != 0 && a.Zone == Dest.Zone) return a;
    if (Dest.Zone == 0 || Dest.Zone > 6) return Own;
    for (const RECECHOMAILADDR& a : BBSCFG.NetAddress)
        if (IsFidoZone(a.Zone)) return a;
    return Own;
}

// --- Echomail nodes ---------------------------------------------------------------

namespace {

std::string EchoNodeFile() { return DataFile("echonode.dat"); }

bool OpenEchoNodes(std::unique_ptr<TFileBuffer>& FB) {
    return FBOPEN(FB, EchoNodeFile(), 16384, sizeof(RECECHOMAILNODE), 1, fmRWDenyNone, 0);
}

// One route pattern ("zone:net/node.point", parts "*" or left out) against
// an address.
bool PatternMatches(const std::string& Pattern, const RECECHOMAILADDR& Addr) {
    std::string zone, net, node, point;
    std::size_t colon = Pattern.find(':');
    if (colon != std::string::npos) {
        zone = Pattern.substr(0, colon);
        std::string rest = Pattern.substr(colon + 1);
        std::size_t slash = rest.find('/');
        net = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        std::size_t dot = rest.find('.');
        node = rest.substr(0, dot);
        point = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    }
    auto part = [](const std::string& text, uint16_t value) {
        if (text.empty() || text == "*") return true;
        return STRS2I(text) == value;
    };
    return part(zone, Addr.Zone) && part(net, Addr.Net) && part(node, Addr.Node) &&
           part(point, Addr.Point);
}

// The next pattern of a route text: up to the first space, which is
// consumed, or the rest of the text.
std::string NextPattern(std::string& Rest) {
    std::size_t sp = Rest.find(' ');
    std::string tok = Rest.substr(0, sp);
    Rest = sp == std::string::npos ? std::string() : Rest.substr(sp + 1);
    return tok;
}

}  // namespace

bool ROUTEMATCHES(const std::string& Route, const RECECHOMAILADDR& Addr) {
    std::string rest = STRSTRIPB(Route, ' ');
    bool any = false;
    for (std::string tok = NextPattern(rest); !tok.empty(); tok = NextPattern(rest)) {
        bool m = PatternMatches(tok, Addr);
        // "!pattern" right after a pattern takes its addresses out of it.
        while (!rest.empty() && rest[0] == '!') {
            rest.erase(0, 1);
            m = !PatternMatches(NextPattern(rest), Addr) && m;
        }
        any = any || m;
    }
    return any;
}

bool GETNODEBYINDEX(int32_t Index, RECECHOMAILNODE& Node) {
    return ScanList(EchoNodeFile(), 16384, Node,
                    [&](const RECECHOMAILNODE& r) { return r.Index == Index; }) >= 0;
}

bool GETNODEBYADDRESS(const std::string& Address, RECECHOMAILNODE& Node, bool ActiveOnly,
                      int32_t SkipIndex) {
    std::memset(&Node, 0, sizeof(Node));
    RECECHOMAILADDR addr{};
    if (!STR2ADDR(Address, addr)) return false;
    return GETNODEBYADDRESS2(addr, Node, ActiveOnly, SkipIndex, false);
}

bool GETNODEBYADDRESS2(const RECECHOMAILADDR& Addr, RECECHOMAILNODE& Node, bool ActiveOnly,
                       int32_t SkipIndex, bool Best) {
    std::memset(&Node, 0, sizeof(Node));
    std::unique_ptr<TFileBuffer> fb;
    if (!OpenEchoNodes(fb)) return false;
    RECECHOMAILNODE r;
    int best = 0;
    while (fb->READRECORD(&r)) {
        if (ActiveOnly && !r.Active) continue;
        if (r.Index == SkipIndex) continue;
        const RECECHOMAILADDR& a = r.Address;
        if (!Best) {
            if (IsAddressEqual(a, Addr)) {
                Node = r;
                best = 5;
                break;
            }
            continue;
        }
        int score = 0;
        if (a.Zone == Addr.Zone && a.Net == Addr.Net && a.Node == Addr.Node && a.Point == Addr.Point)
            score = 5;
        else if (a.Zone == Addr.Zone && a.Net == Addr.Net && a.Node == Addr.Node)
            score = 4;
        else if (a.Zone == Addr.Zone && a.Net == Addr.Net)
            score = 3;
        else if (a.Zone == Addr.Zone)
            score = 2;
        else if (IsFidoZone(a.Zone) && IsFidoZone(Addr.Zone))
            score = 1;
        // Among equal net matches the net host (node 1) wins.
        if (score > best || (score == 3 && best == 3 && a.Node == 1)) {
            best = score;
            Node = r;
        }
    }
    fb->CLOSESTREAM();
    return best > 0;
}

bool GETNODEBYROUTE(const RECECHOMAILADDR& Addr, RECECHOMAILNODE& Node) {
    return ScanList(EchoNodeFile(), 16384, Node, [&](const RECECHOMAILNODE& r) {
        return r.Active && ROUTEMATCHES(r.RouteInfo.str(), Addr);
    }) >= 0;
}

void ECHORESETSTATS(RECECHOMAILNODE& Node) {
    for (std::size_t i = 0; i < sizeof(Node.Stats) / sizeof(Node.Stats[0]); ++i) Node.Stats[i] = 0;
    Node.Stats[2] = static_cast<int32_t>(CURDATEUNIX());
    Node.Stats2 = 0;
}

// ===== end of bases, file lists, FTN addresses and echomail nodes ===========

RECMESSAGEBASE NEWMESSAGEBASE(const RECCONFIG& Cfg, uint16_t Index, const std::string& Name,
                              const std::string& FileName) {
    RECMESSAGEBASE b;
    std::memset(&b, 0, sizeof(b));
    b.Index = Index;
    b.Created = static_cast<int32_t>(CURDATEUNIX());
    b.Name = Name;
    b.FileName = FileName;
    b.Path = Cfg.MsgsPath.str();
    b.DefNScan = 1;
    b.DefQScan = 1;
    b.MaxMsgs = 500;
    b.MaxAge = 365;
    b.Header = "msghead";
    b.RTemplate = "ansimrd";
    b.LTemplate = "ansimlst";
    b.SysopACS = "s255";
    b.NetAddr = 1;
    b.ColQuote = Cfg.ColorQuote;
    b.ColText = Cfg.ColorText;
    b.ColTear = Cfg.ColorTear;
    b.ColOrigin = Cfg.ColorOrigin;
    b.ColKludge = Cfg.ColorKludge;
    b.Flags = MBAUTOSIGS;
    return b;
}
