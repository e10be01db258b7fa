/*
 * Searches a nodelist in one forward pass: preparing a search splits the mask and opens the file,
 * then each request for the next entry reads on from where the last one stopped. The file position
 * and the current zone, net and node live in the object between calls, because a node line gives
 * only its own number. Lines that don't match still update that address. A mask is either compared
 * by number against the address or looked for as text in the entry's fields.
 */
#include "menus/BBS_NodeList.h"

#include <cstring>

#include "foundation/m_Strings.h"

namespace {

constexpr std::size_t MaxLine = 255;
// A DOS end-of-file mark; FTS-0005 nodelists end with one.
constexpr char CtrlZ = 26;

std::string Cut(const std::string& Text, std::size_t Width) { return Text.substr(0, Width); }

std::string Blanks(const std::string& Field) { return STRREPLACE(Field, "_", " "); }

// The value of a flag written "<Name>:<value>" in Line from From on, up to
// the next ","; Found tells where the value began (npos when the flag is not
// there).
std::string FlagValue(const std::string& Line, const std::string& Name, std::size_t From,
                      std::size_t& Found) {
    Found = std::string::npos;
    if (From > Line.size()) return {};
    const std::size_t at = Line.find(Name + ":", From);
    if (at == std::string::npos) return {};
    // Found is set even when the value is empty, so a caller can tell an empty flag from an absent
    // one. The value ends only at a comma: "IBN:host:24554" gives "host:24554".
    Found = at + Name.size() + 1;
    const std::size_t end = Line.find(',', Found);
    return Line.substr(Found, end == std::string::npos ? std::string::npos : end - Found);
}

bool PartMatches(const std::string& Part, uint16_t Value) {
    return Part == "?" || STRS2I(Part) == static_cast<int64_t>(Value);
}

}  // namespace

TNodeListSearch::TNodeListSearch() = default;

TNodeListSearch::~TNodeListSearch() { CloseFile(); }

void TNodeListSearch::CloseFile() {
    if (File) File->CLOSESTREAM();
    File.reset();
    IsOpen = false;
    AtEnd = false;
}

bool TNodeListSearch::RESETSEARCH(const std::string& FileName, const std::string& MaskIn) {
    Mask = STRREPLACE(STRUPPER(STRSTRIPB(MaskIn, ' ')), "*", "?");
    CloseFile();
    MaskZone.clear();
    MaskNet.clear();
    MaskNode.clear();
    MaskPoint.clear();
    IsAddress = false;
    if (Mask.empty()) return false;

    const std::size_t dot = Mask.find('.');
    // The point comes off first so that it can't end up in the node part: "2:250/1.5" leaves
    // "2:250/1", then zone 2, net 250, node 1.
    if (dot != std::string::npos) {
        MaskPoint = Cut(STRWORDGET(2, Mask, '.'), 5);
        Mask = Mask.substr(0, dot);
    }
    const std::size_t colon = Mask.find(':');
    const std::size_t slash = Mask.find('/');
    // Both separators are needed, in this order; "250/1" without a zone is searched for as text.
    IsAddress = colon != std::string::npos && slash != std::string::npos && slash > colon;
    if (IsAddress) {
        MaskZone = Cut(Mask.substr(0, colon), 5);
        MaskNet = Cut(Mask.substr(colon + 1, slash - colon - 1), 5);
        MaskNode = Cut(Mask.substr(slash + 1), 5);
    }

    IsOpen = FBOPEN(File, FileName, 8192, 1, 1, fmRWDenyNone, 0);
    return IsOpen;
}

bool TNodeListSearch::ReadLine(std::string& Line) {
    Line.clear();
    if (!File || AtEnd || File->EOF_()) return false;
    while (!File->EOF_()) {
        const char c = File->READCHAR();
        if (c == CtrlZ) {
            AtEnd = true;
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            // CR LF and a lone CR both end a line.
            if (!File->EOF_()) {
                const char next = File->READCHAR();
                // The byte after a lone CR already belongs to the next line, so it is put back.
                if (next != '\n') File->SEEKRAW(File->FILEPOSRAW() - 1);
            }
            break;
        }
        // Bytes past the limit are still consumed, so the next call starts on a real line start.
        if (Line.size() < MaxLine) Line += c;
    }
    // Text standing before the end mark without a line end is still delivered; the call after that
    // returns false.
    return !(AtEnd && Line.empty());
}

bool TNodeListSearch::Matches() const {
    if (IsAddress)
        return PartMatches(MaskZone, Zone) && PartMatches(MaskNet, Net) &&
               PartMatches(MaskNode, Node);
    for (const std::string& field : {Current.Name.str(), Current.Location.str(),
                                    Current.Sysop.str(), Current.Phone.str(),
                                    Current.Internet.str()})
        if (STRUPPER(field).find(Mask) != std::string::npos) return true;
    return false;
}

bool TNodeListSearch::FINDNEXT(RECNODESEARCH& Entry) {
    if (!IsOpen) return false;
    std::string line;
    while (ReadLine(line)) {
        std::memset(&Current, 0, sizeof(Current));
        if (line.empty() || line[0] == ';') continue;

        const std::string keyword = STRUPPER(STRWORDGET(1, line, ','));
        const int64_t number = STRS2I(STRWORDGET(2, line, ','));
        if (keyword == "ZONE") {
            // A zone line also sets the net: zone 2 gives 2:2/0, a following host 250 gives
            // 2:250/0, and node 1 under it 2:250/1.
            Zone = Net = static_cast<uint16_t>(number);
            Node = Point = 0;
        } else if (keyword == "REGION" || keyword == "HOST") {
            Net = static_cast<uint16_t>(number);
            Node = 0;
        } else {
            Node = static_cast<uint16_t>(number);
        }
        Current.Keyword = keyword;
        Current.Name = Blanks(STRWORDGET(3, line, ','));
        Current.Location = Blanks(STRWORDGET(4, line, ','));
        Current.Sysop = Blanks(STRWORDGET(5, line, ','));
        Current.Phone = Blanks(STRWORDGET(6, line, ','));

        std::size_t ina = std::string::npos;
        std::string internet = FlagValue(line, "INA", 0, ina);
        if (internet.empty()) {
            std::size_t ibn = std::string::npos;
            // When INA is present but empty, IBN is looked for only from that place on.
            internet = FlagValue(line, "IBN", ina == std::string::npos ? 0 : ina, ibn);
        }
        Current.Internet = internet;

        // Tested only after the address was updated, since a skipped host line still sets the net
        // for the nodes below it.
        if (!Matches()) continue;
        Current.Address.Zone = Zone;
        Current.Address.Net = Net;
        Current.Address.Node = Node;
        // The mask's point takes no part in matching; it is copied into the result, so "2:250/1.5"
        // finds node 2:250/1 and reports point 5.
        Current.Address.Point = MaskPoint.empty() ? Point
                                                  : static_cast<uint16_t>(STRS2I(MaskPoint));
        Entry = Current;
        return true;
    }
    return false;
}
