/*
 * Moves finished packets from KUTIL.PacketPath into the outbound folders of their nodes and lists
 * them in the flow files. BUNDLEMESSAGES passes each file to bundleOne, which finds the node
 * through the file's extension, takes its busy file, and then moves the packet as it is or
 * archives it into the bundle of the day. The flow entry comes last, through ADDPKTTOFLO, so it
 * names a file already in place. The node record carries the bundle's day and last character from
 * one packet to the next.
 */
#include "kutil/KUTIL_EchoExport.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Database.h"
#include "kutil/KUTIL_Status.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Adds the entry with the node's busy file already held.
bool addToFlow(const std::string& Flow, const std::string& File) {
    std::vector<std::string> lines;
    READTEXTLINES(Flow, lines);
    const std::string want = STRUPPER(File);
    // The second test skips the first character, so "^/out/a.pkt" and "/out/a.pkt" both count as
    // already listed and the flow file is not rewritten.
    for (const std::string& l : lines)
        if (STRUPPER(l) == want || (!l.empty() && STRUPPER(l.substr(1)) == want)) return true;
    lines.push_back("^" + File);
    return SAVEFLOWLINES(Flow, lines);
}

// Cuts the extension: "/out/00010002.flo" gives "/out/00010002". A dot with a slash after it
// belongs to a folder, as in "/out.1/00010002", and the name is returned whole.
std::string flowPath(const std::string& Flow) {
    const std::size_t dot = Flow.rfind('.');
    return dot == std::string::npos || Flow.find('/', dot) != std::string::npos ? Flow
                                                                                 : Flow.substr(0, dot);
}

const char* const DayNames[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};

// Local weekday, 0 for Sunday to 6 for Saturday, the order of DayNames.
int today() {
    const time_t now = std::time(nullptr);
    struct tm t {};
    ::localtime_r(&now, &t);
    return t.tm_wday;
}

// The 15 characters compared include the space after the 0, so an empty or cut-off result counts
// as failure.
bool archiverRan(const std::string& Result) {
    return Result.compare(0, 15, "Execute Res: 0 ") == 0;
}

// A name in Folder not taken yet: Name, else time serials with Ext.
std::string freeName(const std::string& Folder, const std::string& Name, const std::string& Ext) {
    std::string n = Name;
    while (FILEEXIST(Folder + n)) n = GETTIMESERIAL() + Ext;
    return n;
}

// One packet of the packet folder; true when it left the folder.
bool bundleOne(const std::string& File) {
    const std::string work = KUTIL.PacketPath;
    const std::string ext = JUSTFILEEXT(File);
    const std::string stem = JUSTFILENAME(File);
    const std::string pktName = freeName(work, stem + ".pkt", ".pkt");
    // The extension is the node index: "0000abcd.12" belongs to node 12. The digit test below
    // turns away names such as "x.pkt" before any node is looked up.
    const int32_t index = int32_t(STRS2I(ext));
    RECECHOMAILNODE node{};
    if (ext.empty() || !std::isdigit(uint8_t(ext[0])) || !GETNODEBYINDEX(index, node)) {
        LOG(1, '!', "ERROR: Unable to find echonode " + ext + " while bundling (" + pktName +
                        ")(" + File + ")");
        return false;
    }
    const std::string folder = GETOUTBOUNDPATH(node);
    DIRCREATE(folder);
    // Held until the function returns, so the move or the archiving and the node record update all
    // happen under it.
    TBusyHold hold(folder + ADDR2HEX(node.Address));
    if (!hold.Taken) {
        LOG(2, '!', "  Node " + ADDR2STR(node.Address, true) + " is busy, " + File +
                        " waits for the next run");
        return false;
    }
    uint8_t hdr[58]{};
    {
        TBinFile f(work + File);
        int32_t got = 0;
        if (!IORESET(f, 1, fmReadDenyNone) || !IOBLOCKREAD(f, hdr, 58, got) || got < 58) {
            LOG(1, '!', "ERROR: Unable to read packet " + File + " while bundling");
            return false;
        }
    }
    // The packet's own origin address goes into the ArcMail name, so it is picked from the header:
    // zone at offset 34, net at 20, node at 0. Fields not copied stay zero.
    RECECHOMAILADDR orig{};
    std::memcpy(&orig.Zone, hdr + 34, 2);
    std::memcpy(&orig.Net, hdr + 20, 2);
    std::memcpy(&orig.Node, hdr + 0, 2);
    const std::string flow = folder + ADDR2HEX(node.Address) + "." + FLAVOURLETTER(node.MailType) + "lo";

    // No archiver set for this node: the packet travels as a plain .pkt, under a name still free
    // in the outbound folder.
    if (node.ArcType.str().empty()) {
        const std::string target = folder + freeName(folder, pktName, ".pkt");
        if (FILEMOVE(work + File, target) != 0) return false;
        if (!ADDPKTTOFLO(node.Address, flow, target))
            LOG(1, '!', "ERROR: Unable to add " + target + " to " + flow);
        return true;
    }

    // The bundle of the day: a new day starts at 0; a bundle the mailer has
    // sent (emptied) or one grown near Max ARC Size makes the next one.
    char c = char(node.BundleChar);
    // Valid characters are 0-9 and a-z; anything else in the record, such as a zero byte, starts
    // at '0'.
    if (!(std::isdigit(uint8_t(c)) || (c >= 'a' && c <= 'z'))) c = '0';
    const int day = today();
    const std::string base = folder + GETARCMAILNAME(orig, node.Address) + "." + DayNames[day];
    if (node.BundleDay != day) {
        node.BundleDay = uint8_t(day);
        c = '0';
    } else {
        const std::string current = base + c;
        const bool exists = FILEEXIST(current);
        // Whole kilobytes, rounded down. With MaxArcSize 500 the limit is 450: a bundle of 450 KB
        // still takes this packet, one of 451 KB does not. MaxArcSize 0 means no limit.
        const int64_t kb = FILEBYTESIZE(current) / 1024;
        if ((exists && FILEBYTESIZE(current) == 0) ||
            (node.MaxArcSize != 0 && double(kb) > 0.9 * node.MaxArcSize))
            c = GETNEXTBUNDLENAME(1, current).back();
    }
    node.BundleChar = uint8_t(c);
    const std::string bundle = base + c;
    // Saved so that the next packet for this node finds the same day and character and joins the
    // same bundle.
    SAVEECHONODE(node);
    // Renamed before archiving, so the archiver is given a file ending in .pkt and not in the node
    // index.
    if (FILERENAME(work + File, work + pktName) != 0) return false;
    std::string result;
    EXECUTEARCHIVE(result, work, bundle, node.ArcType.str(), work + pktName, 1);
    if (!result.empty()) LOG(3, '-', "  " + result);
    // A good result code is not enough: the bundle must also exist before the packet is erased.
    if (!archiverRan(result) || !FILEEXIST(bundle)) {
        // Kept under its own name, so the next run tries again.
        FILERENAME(work + pktName, work + File);
        LOG(1, '!', "ERROR: Unable to bundle " + File + " into " + bundle);
        return false;
    }
    FILEERASE(work + pktName);
    if (!ADDPKTTOFLO(node.Address, flow, bundle))
        LOG(1, '!', "ERROR: Unable to add " + bundle + " to " + flow);
    return true;
}

}  // namespace

bool ADDPKTTOFLO(const RECECHOMAILADDR& Node, const std::string& Flow, const std::string& File) {
    LOG(3, '+', "  Adding PKT to FLO (addr=" + ADDR2STR(Node, true) + " pkt=" + File + " flo=" +
                    Flow + ")");
    TBusyHold hold(flowPath(Flow));
    if (!hold.Taken) return false;
    return addToFlow(Flow, File);
}

void BUNDLEMESSAGES() {
    // With an empty path the names built in bundleOne would point into the current folder.
    if (KUTIL.PacketPath.empty()) return;
    // The result is ignored on purpose of the loop: one packet that has to wait does not keep the
    // others back.
    for (const std::string& f : LISTFILES(KUTIL.PacketPath, "*")) bundleOne(f);
}
