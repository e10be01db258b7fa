#include "kutil/KUTIL_EchoCore.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_CRC.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Database.h"
#include "kutil/KUTIL_Status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

uint16_t word(const uint8_t* P, int At) { return uint16_t(P[At] | (P[At + 1] << 8)); }

// Characters From..To (1-based) of S, as far as S goes.
std::string chars(const std::string& S, std::size_t From, std::size_t To) {
    if (From < 1 || From > S.size() || To < From) return "";
    return S.substr(From - 1, To - From + 1);
}

const char* const Months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The word N (1-based) of a kludge line, blanks between words.
std::string kludgeWord(const std::string& Line, int N) {
    return STRWORDGET(N, Line, ' ');
}

// zone:net/node of a kludge word; the point is left as it was.
void takeAddress(const std::string& Text, RECECHOMAILADDR& Addr, bool WithPoint) {
    RECECHOMAILADDR a{};
    if (!STR2ADDR(Text, a)) return;
    const uint16_t point = Addr.Point;
    Addr = a;
    if (!WithPoint) Addr.Point = point;
}

}  // namespace

// ===== The packet reader ==========================================================

int TPKTReader::ReadByte() {
    uint8_t c;
    return PKT && PKT->READBLOCK(&c, 1) == 1 ? c : -1;
}

// Up to the NUL (or the end of the file), kept to Max characters.
std::string TPKTReader::ReadString(std::size_t Max) {
    std::string s;
    for (int c = ReadByte(); c > 0; c = ReadByte())
        if (s.size() < Max) s += char(c);
    return s;
}

bool TPKTReader::OPENPACKET(const std::string& FileName) {
    CLOSEPACKET();
    if (!FBOPEN(PKT, FileName, 16384, 1, 1, fmReadDenyNone, 0)) return false;
    if (PKT->READBLOCK(PKTHeader, PktHeaderSize) < PktHeaderSize || word(PKTHeader, 18) != 2) {
        CLOSEPACKET();
        return false;
    }
    const uint8_t* h = PKTHeader;
    PKTOrig = {word(h, 34) ? word(h, 34) : word(h, 46), word(h, 20), word(h, 0), 0};
    PKTDest = {word(h, 36) ? word(h, 36) : word(h, 48), word(h, 22), word(h, 2), 0};
    PKTPassword.assign(reinterpret_cast<const char*>(h + 26),
                       strnlen(reinterpret_cast<const char*>(h + 26), 8));
    // FSC-0048: the capability word and its byte-swapped copy agree.
    if (word(h, 44) == 1 && word(h, 40) == 0x0100) {
        PKTOrig.Point = word(h, 50);
        PKTDest.Point = word(h, 52);
        if (PKTOrig.Point != 0 && PKTOrig.Net == 0xFFFF) PKTOrig.Net = word(h, 38);
    }
    Opened = true;
    return true;
}

bool TPKTReader::GETMESSAGE() {
    if (!Opened || !PKT) return false;
    if (PKT->READBLOCK(MsgHeader, PktMsgHeaderSize) < PktMsgHeaderSize) return false;
    std::string date(reinterpret_cast<const char*>(MsgHeader + 14),
                     strnlen(reinterpret_cast<const char*>(MsgHeader + 14), 20));
    MsgTo = ReadString(55);
    if (MsgTo.empty() && date.size() == 20) MsgTo = ReadString(55);
    MsgFrom = ReadString(50);
    MsgSubj = ReadString(80);
    MsgOrig = PKTOrig;
    MsgDest = PKTDest;

    if (date.size() >= 12 && (date[11] == ' ' || date[11] == '\0')) date.erase(11, 1);
    MsgTime = chars(date, 12, 19);
    std::string month = STRUPPER(chars(date, 4, 6));
    for (int m = 0; m < 12; ++m)
        if (month == Months[m]) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02d", m + 1);
            month = buf;
            break;
        }
    std::string year = chars(date, 8, 10);
    if (year.find(' ') != std::string::npos) year.erase(year.find(' '));
    if (year.size() == 3) year.erase(0, 1);
    MsgDate = month + "/" + chars(date, 1, 2) + "/" + year;

    MsgText.clear();
    MsgPath.clear();
    MsgSize = 0;
    MsgArea = "NETMAIL";
    std::string line, pathNet;
    bool first = true, full = false;
    uint16_t fmpt = 0, topt = 0;
    bool seenFmpt = false, seenTopt = false;
    auto take = [&](const std::string& l) {
        if (full) return;
        if (first) {
            first = false;
            if (l.compare(0, 5, "AREA:") == 0) {
                MsgArea = STRUPPER(STRSTRIPB(l.substr(5), ' '));
                return;
            }
        }
        if (!l.empty() && l[0] == '\x01') {
            const std::string kw = l.substr(1, 4);
            if (kw == "INTL") {
                takeAddress(kludgeWord(l.substr(1), 2), MsgDest, false);
                takeAddress(kludgeWord(l.substr(1), 3), MsgOrig, false);
                if (seenFmpt) MsgOrig.Point = fmpt;
                if (seenTopt) MsgDest.Point = topt;
            } else if (kw == "MSGI") {
                takeAddress(kludgeWord(l.substr(1), 2), MsgOrig, true);
                if (seenFmpt) MsgOrig.Point = fmpt;
            } else if (kw == "FMPT") {
                fmpt = uint16_t(STRS2I(kludgeWord(l.substr(1), 2)));
                seenFmpt = true;
                MsgOrig.Point = fmpt;
            } else if (kw == "TOPT") {
                topt = uint16_t(STRS2I(kludgeWord(l.substr(1), 2)));
                seenTopt = true;
                MsgDest.Point = topt;
            } else if (kw == "PATH") {
                GETADDRLIST(MsgPath, l.size() > 7 ? l.substr(7) : "", pathNet, false);
            }
        }
        MsgText.push_back(l);
        MsgSize += int64_t(l.size());
        if (MsgText.size() >= PktMaxLines) full = true;
    };
    int c;
    for (c = ReadByte(); c > 0; c = ReadByte()) {
        if (c == '\r') {
            take(line);
            line.clear();
        } else if (!full) {
            line += char(c);
        }
    }
    if (!line.empty()) take(line);
    if (!MsgText.empty() && MsgText.back().empty()) {
        MsgText.pop_back();
    }

    DupeLow = STRINGCRC32(MsgDate + MsgTime + MsgArea + MsgFrom + MsgTo + MsgSubj);
    uint32_t crc = 0xFFFFFFFFu;
    for (const std::string& l : MsgText) {
        if ((!l.empty() && l[0] == '\x01') || l.compare(0, 7, "SEEN-BY") == 0) continue;
        for (char ch : l) {
            const uint8_t b = uint8_t(ch);
            if (b == 10 || b == 13 || b == 141) continue;
            crc = CRC32(b, crc);
        }
    }
    DupeHigh = crc;
    return true;
}

void TPKTReader::ADDLINE(const std::string& Text) {
    if (MsgText.size() >= PktMaxLines) return;
    MsgText.push_back(Text);
    MsgSize += int64_t(Text.size());
}

void TPKTReader::DELETELINE(std::size_t Line) {
    if (Line < 1 || Line > MsgText.size()) return;
    MsgSize -= int64_t(MsgText[Line - 1].size());
    MsgText.erase(MsgText.begin() + std::ptrdiff_t(Line - 1));
}

void TPKTReader::CLOSEPACKET() {
    MsgText.clear();
    MsgPath.clear();
    if (PKT) PKT->CLOSESTREAM();
    PKT.reset();
    Opened = false;
}

// ===== Address lists and links ========================================================

void GETADDRLIST(std::vector<std::string>& List, const std::string& Text, std::string& Net,
                 bool Unique) {
    for (int w = 1; w <= STRWORDCOUNT(Text, ' '); ++w) {
        std::string item = STRWORDGET(w, Text, ' ');
        if (item.empty()) continue;
        const std::size_t slash = item.find('/');
        if (slash != std::string::npos) Net = item.substr(0, slash);
        else item = Net + "/" + item;
        if (Unique && std::find(List.begin(), List.end(), item) != List.end()) continue;
        List.push_back(item);
    }
}

std::size_t LOADLINKS(const std::string& BasePath, std::vector<int32_t>& Links) {
    Links.clear();
    TBinFile f(BasePath + ".lnk");
    if (!IORESET(f, 4, fmReadDenyNone)) return 0;
    const int64_t n = f.FileSize();
    if (n <= 0) return 0;
    Links.resize(std::size_t(n));
    int32_t got = 0;
    if (!IOBLOCKREAD(f, Links.data(), int32_t(n), got)) got = 0;
    Links.resize(std::size_t(std::max(got, 0)));
    return Links.size();
}

// ===== The dupe ring ===========================================================================

namespace {
std::string dupeFile() { return BBSCFG.DataPath.str() + "echodupes.dat"; }
}  // namespace

TPKTDupe::TPKTDupe(int64_t Size) {
    Capacity = std::clamp<int64_t>(Size, 0, 250000);
    if (Capacity == 0) return;
    Keys.assign(std::size_t(Capacity), TDupeKey{});
    TBinFile f(dupeFile());
    bool created = false;
    if (!IOOPENCREATE(f, 8, fmRWDenyNone, created)) return;
    // The newest keys when the file holds more than the ring (a ring made
    // smaller since): the file is oldest first.
    const int64_t stored = f.FileSize();
    const int64_t take = std::min(stored, Capacity);
    int32_t got = 0;
    if (take > 0 && IOSEEK(f, stored - take) && IOBLOCKREAD(f, Keys.data(), int32_t(take), got))
        Position = Used = got;
}

TPKTDupe::~TPKTDupe() { SAVE(); }

bool TPKTDupe::ISDUPLICATE(const TDupeKey& Key) const {
    return std::find(Keys.begin(), Keys.begin() + Used, Key) != Keys.begin() + Used;
}

void TPKTDupe::ADDDUPLICATE(const TDupeKey& Key) {
    if (Capacity == 0) return;
    if (Position == Capacity) {
        Used = Capacity;
        Position = 0;
    }
    ++Position;
    Used = std::max(Used, Position);
    Keys[std::size_t(Position - 1)] = Key;
}

std::vector<TDupeKey> TPKTDupe::OLDESTFIRST() const {
    std::vector<TDupeKey> out;
    // A full ring's oldest key is the one the next add overwrites.
    const int64_t start = Used == Capacity ? Position % Capacity : 0;
    for (int64_t i = 0; i < Used; ++i) out.push_back(Keys[std::size_t((start + i) % std::max<int64_t>(Used, 1))]);
    return out;
}

bool TPKTDupe::SAVE() {
    if (Capacity == 0) return true;
    const std::vector<TDupeKey> keys = OLDESTFIRST();
    const std::string temp = dupeFile() + ".new";
    TBinFile f(temp);
    int32_t done = 0;
    if (!IOREWRITE(f, 8, fmRWExclusive) ||
        (!keys.empty() && (!IOBLOCKWRITE(f, keys.data(), int32_t(keys.size()), done) ||
                           done != int32_t(keys.size()))) ||
        f.Close() != 0) {
        FILEERASE(temp);
        return false;
    }
    return FILERENAME(temp, dupeFile()) == 0;
}

// ===== Netmail into a node's packet ======================================================

bool ADDNETMAILTOPKT(const RECECHOMAILNODE& Node, const TPKTReader& Reader, bool AddVia) {
    // Netmail encryption is not in this build: the message goes out plain.
    const std::string folder = GETNODEOUTBOUND(Node);
    DIRCREATE(folder);
    TBusyHold hold(folder + GETNODEHEXNAME(Node.Address));
    if (!hold.Taken) return false;
    const char* ext = Node.MailType == 1 ? ".cut" : Node.MailType == 2 ? ".dut"
                      : Node.MailType == 3 ? ".hut" : ".out";
    const std::string name = folder + GETNODEHEXNAME(Node.Address) + ext;
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, name, 8192, 1, 2, fmRWDenyWrite, 0)) return false;
    const int64_t size = fb->FILESIZERAW();
    if (size >= PktHeaderSize + 2) {
        fb->SEEKRAW(size - 2);  // over the packet's terminator
    } else {
        fb->SEEKRAW(0);
        fb->WRITEBLOCK(Reader.PKTHeader, PktHeaderSize);
    }
    std::string out(reinterpret_cast<const char*>(Reader.MsgHeader), PktMsgHeaderSize);
    out += Reader.MsgTo + '\0' + Reader.MsgFrom + '\0' + Reader.MsgSubj + '\0';
    for (const std::string& l : Reader.MsgText) out += l + '\r';
    if (AddVia) {
        const time_t now = std::time(nullptr);
        struct tm t {};
        ::gmtime_r(&now, &t);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d.%H%M%S", &t);
        out += "\x01Via " + ADDR2STR(GETMATCHEDADDRESS(Reader.MsgOrig, Reader.MsgDest), true) +
               " @" + stamp + ".UTC Kelvox " + KutilVersion + "\r";
    }
    out.append(3, '\0');
    fb->WRITEBLOCK(out.data(), int32_t(out.size()));
    return fb->CLOSESTREAM();
}
