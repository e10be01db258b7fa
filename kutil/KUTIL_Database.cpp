#include "kutil/KUTIL_Database.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// ===== Addresses, names and lookups ============================================

bool ISSAMEADDRESS(const RECECHOMAILADDR& A, const RECECHOMAILADDR& B) {
    return A.Zone == B.Zone && A.Net == B.Net && A.Node == B.Node && A.Point == B.Point;
}

std::string ADDR2HEX(const RECECHOMAILADDR& Addr) { return GETNODEHEXNAME(Addr); }

namespace {

bool bundleChar(char C) { return std::isdigit(uint8_t(C)) || (C >= 'a' && C <= 'z'); }

// 0-9, a-y, then 0 again.
char nextBundleChar(char C) {
    if (C == '9') return 'a';
    const char n = char(C + 1);
    return n >= 'z' ? '0' : n;
}

}  // namespace

std::string GETNEXTBUNDLENAME(uint8_t Mode, const std::string& FileName) {
    const std::string file = JUSTFILE(FileName);
    const std::size_t dot = file.rfind('.');
    const std::string folder = FileName.substr(0, FileName.size() - file.size());
    const std::string name = folder + (dot == std::string::npos ? file : file.substr(0, dot));
    std::string ext = dot == std::string::npos ? "" : STRLOWER(file.substr(dot + 1));
    if (ext.empty()) ext = "0";
    const char c0 = bundleChar(ext.back()) ? ext.back() : '0';
    char c = c0;
    auto candidate = [&](char ch) {
        std::string e = ext;
        e.back() = ch;
        return name + "." + e;
    };
    do {
        if (Mode == 0 && !FILEEXIST(candidate(c))) return candidate(c);
        if (Mode == 1 && c != c0) return candidate(c);
        c = nextBundleChar(c);
    } while (c != c0);
    return candidate('z');
}

bool SAVEECHONODE(const RECECHOMAILNODE& Node) {
    if (Node.Index == -1) return false;
    TBinFile f(BBSCFG.DataPath.str() + "echonode.dat");
    if (!IORESET(f, sizeof(RECECHOMAILNODE), fmRWDenyNone)) return false;
    RECECHOMAILNODE rec;
    const int64_t count = f.FileSize();
    for (int64_t i = 0; i < count; ++i) {
        if (!IOSEEK(f, i) || !IOREAD(f, &rec)) return false;
        if (rec.Index != Node.Index) continue;
        return IOSEEK(f, i) && IOWRITE(f, &Node) && f.Close() == 0;
    }
    return false;
}

std::string GETTIMESERIAL() {
    WAITMS(10);  // two calls never fall in one hundredth
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    struct tm t {};
    const time_t now = tv.tv_sec;
    ::localtime_r(&now, &t);
    const uint32_t value = uint32_t(t.tm_mday) * 10000000u +
                           uint32_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * 100u +
                           uint32_t(tv.tv_usec / 10000);
    return STRI2H(int32_t(value), 8);
}

namespace {

// The first record of a base list whose field, upper-cased, is Text.
template <typename Rec, typename Field>
bool findBase(const std::string& List, const std::string& Text, Rec& Out, Field Get) {
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, BBSCFG.DataPath.str() + List, 16384, sizeof(Rec), 1, fmRWDenyNone, 0))
        return false;
    Rec r;
    bool found = false;
    while (!found && fb->READRECORD(&r))
        if (STRUPPER(Get(r)) == Text) {
            Out = r;
            found = true;
        }
    fb->CLOSESTREAM();
    return found;
}

}  // namespace

bool GETMBASEBYTAG(const std::string& Tag, RECMESSAGEBASE& Base) {
    return findBase("mbases.dat", Tag, Base, [](const RECMESSAGEBASE& r) { return r.EchoTag.str(); });
}

bool GETFBASEBYTAG(const std::string& Tag, RECFILEBASE& Base) {
    return findBase("fbases.dat", Tag, Base, [](const RECFILEBASE& r) { return r.EchoTag.str(); });
}

bool MBASEEXISTS(const std::string& Text, bool ByTag) {
    RECMESSAGEBASE b;
    return findBase("mbases.dat", STRUPPER(Text), b, [&](const RECMESSAGEBASE& r) {
        return ByTag ? r.EchoTag.str() : r.FileName.str();
    });
}

bool FBASEEXISTS(const std::string& Text, bool ByTag) {
    RECFILEBASE b;
    return findBase("fbases.dat", STRUPPER(Text), b, [&](const RECFILEBASE& r) {
        return ByTag ? r.EchoTag.str() : r.FileName.str();
    });
}

std::string GETOUTBOUNDPATH(const RECECHOMAILNODE& Node) { return GETNODEOUTBOUND(Node); }

namespace {

bool filterTerm(const RECECHOMAILNODE& Node, char Type, const std::string& Value) {
    switch (Type) {
    case 'F': {
        if (Value.size() != 1 || Value[0] < 'A' || Value[0] > 'Z') return false;
        return (Node.Flags & (1u << (Value[0] - 'A'))) != 0;
    }
    case 'G': {
        const int64_t g = STRS2I(Value);
        for (std::size_t i = 0; i < 15; ++i) {
            const uint16_t n = Node.Groups[i];  // packed: copied, never bound
            if (n == g) return true;
        }
        return false;
    }
    case 'S': return Node.Level >= STRS2I(Value);
    case 'U': return Node.Index == STRS2I(Value);
    default: return false;
    }
}

}  // namespace

bool CHECKTAGFILTER(const RECECHOMAILNODE& Node, const std::string& Filter) {
    const std::string f = STRUPPER(Filter);
    std::string tokens;
    char type = 0;
    std::string value;
    bool open = false;
    auto close = [&]() {
        if (open) tokens += filterTerm(Node, type, value) ? '^' : '%';
        open = false;
        value.clear();
    };
    for (char c : f) {
        if (std::strchr("!^|%&()", c)) {
            close();
            tokens += c;
        } else if (std::strchr("FGSU", c) && (!open || !value.empty())) {
            close();
            type = c;
            open = true;
        } else if (open) {
            value += c;
        } else {
            // A value without a type letter: a term no type makes true.
            type = c;
            open = true;
        }
    }
    close();
    return GETTOKENRESULT(tokens);
}

// ===== Busy files ======================================================================

bool CREATEBUSY(uint8_t /*Program*/, const std::string& Path, bool CheckOnly) {
    const std::string name = Path + ".bsy";
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
        if (CheckOnly) return false;
        if (std::time(nullptr) - st.st_mtime < 7201) return false;
        if (::unlink(name.c_str()) != 0 && errno != ENOENT) return false;
    }
    if (CheckOnly) return true;
    // Exclusive: of two programs taking it at once only one succeeds.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FilePermShared);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {
std::set<std::string>& heldBusy() {
    static std::set<std::string> held;
    return held;
}
}  // namespace

TBusyHold::TBusyHold(const std::string& Path) : Name(Path) {
    if (heldBusy().count(Name)) {
        Taken = true;
        return;
    }
    DIRCREATE(JUSTPATH(Name));
    Taken = Owner = CREATEBUSY(0, Name, false);
    if (Owner) heldBusy().insert(Name);
}

TBusyHold::~TBusyHold() {
    if (!Owner) return;
    FILEERASE(Name + ".bsy");
    heldBusy().erase(Name);
}

std::string NODEBUSYPATH(const RECECHOMAILNODE& Node) {
    return GETOUTBOUNDPATH(Node) + ADDR2HEX(Node.Address);
}

char FLAVOURLETTER(uint8_t ExportType) {
    switch (ExportType) {
    case 1: return 'c';
    case 2: return 'd';
    case 3: return 'h';
    default: return 'f';
    }
}

// ===== Flow files and the send queue ===================================================

namespace {

// The file a flow file line names: without its flag character.
std::string flowEntry(const std::string& Line) {
    if (!Line.empty() && (Line[0] == '#' || Line[0] == '^' || Line[0] == '~'))
        return Line.substr(1);
    return Line;
}

bool writeLines(const std::string& Name, const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& l : Lines) text += l + "\n";
    const std::string temp = Name + ".kutil-new";
    FILEERASE(temp);
    if (!Lines.empty() && SAVEFILEPOS(temp, text.data(), int32_t(text.size()), 0) != 0) {
        FILEERASE(temp);
        return false;
    }
    if (Lines.empty()) {
        TBinFile f(temp);
        if (!IOREWRITE(f, 1, fmRWDenyNone)) return false;
        f.Close();
    }
    return FILERENAME(temp, Name) == 0;
}

// The names in Folder (files only) matching Mask, case ignored.
std::vector<std::string> listFolder(const std::string& Folder, const std::string& Mask) {
    std::vector<std::string> out;
    DIR* d = ::opendir(Folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st {};
        if (::stat((Folder + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (WILDMATCH(Mask, n, true)) out.push_back(n);
    }
    ::closedir(d);
    return out;
}

}  // namespace

bool SAVEFLOWLINES(const std::string& Name, const std::vector<std::string>& Lines) {
    return writeLines(Name, Lines);
}

std::vector<std::string> LISTFILES(const std::string& Folder, const std::string& Mask) {
    return listFolder(Folder, Mask);
}

bool READFLOWFILE(const std::string& File, const RECECHOMAILNODE& Node) {
    TBusyHold hold(NODEBUSYPATH(Node));
    if (!hold.Taken) return false;
    const std::string folder = GETOUTBOUNDPATH(Node);
    const std::string want = STRUPPER(File);
    for (const std::string& flo : listFolder(folder, ADDR2HEX(Node.Address) + ".?lo")) {
        std::vector<std::string> lines;
        if (!READTEXTLINES(folder + flo, lines)) continue;
        std::vector<std::string> kept;
        for (const std::string& l : lines)
            if (STRUPPER(flowEntry(l)) != want) kept.push_back(l);
        if (kept.size() == lines.size()) continue;
        if (kept.empty()) FILEERASE(folder + flo);
        else writeLines(folder + flo, kept);
    }
    return true;
}

bool TProtocolQueue::ADD(bool DropMissing, const std::string& Path, const std::string& NewName,
                         const std::string& FileName) {
    if (QTotal >= ProtocolQueueMax) return false;
    std::string clean;
    for (char c : FileName)
        if (c != '\0') clean += c;
    if (STRSTRIPB(clean, ' ').empty()) return false;
    TProtocolQueueEntry e;
    e.FilePath = Path.substr(0, 120);
    e.FileName = FileName.substr(0, 160);
    e.FileNew = (NewName.empty() ? FileName : NewName).substr(0, 160);
    TBinFile f(e.FilePath + e.FileName);
    if (!IORESET(f, 1, fmReadDenyNone)) {
        if (DropMissing) return false;
        e.Status = 5;
    } else {
        e.FileSize = f.FileSizeBytes();
        QSize += e.FileSize;
    }
    QData.push_back(e);
    ++QTotal;
    return true;
}

bool TProtocolQueue::NEXT() {
    while (QPos < QTotal) {
        ++QPos;
        if (QData[QPos - 1].Status != 5) return true;
    }
    return false;
}

void TProtocolQueue::CLEAR() {
    QData.clear();
    QSize = 0;
    QTotal = 0;
    QPos = 0;
}

void CLEAROUTBOUND(uint8_t Program, TProtocolQueue& Queue, bool SkipHold, std::string& BusyName,
                   bool ApplyLimit, const RECECHOMAILNODE& Node) {
    const std::string folder = GETOUTBOUNDPATH(Node);
    const std::string hex = ADDR2HEX(Node.Address);
    BusyName = folder + hex + ".bsy";
    const int64_t limit = ApplyLimit ? int64_t(Node.CrashLimit) * 1024 : 0;
    DIRCREATE(folder);
    // The caller removes the busy file once the session is over.
    if (!CREATEBUSY(Program, folder + hex, false)) {
        BusyName.clear();
        return;
    }
    if (Node.Active) {
        for (const std::string& flo : listFolder(folder, hex + ".?lo")) {
            if (SkipHold && STRLOWER(JUSTFILEEXT(flo)) == "hlo") continue;
            std::vector<std::string> lines;
            READTEXTLINES(folder + flo, lines);
            for (const std::string& l : lines) {
                if (l.empty() || l[0] == '!') continue;
                const std::string file = STRSTRIPB(flowEntry(l), ' ');
                if (!Queue.ADD(true, JUSTPATH(file), "", JUSTFILE(file))) continue;
                Queue.QData.back().SourcePath = folder;
            }
        }
        for (const std::string& pkt : listFolder(folder, hex + ".?ut")) {
            if (SkipHold && STRLOWER(JUSTFILEEXT(pkt)) == "hut") continue;
            if (!Queue.ADD(true, folder, GETTIMESERIAL() + ".pkt", pkt)) continue;
            Queue.QData.back().SourcePath = folder;
        }
    }
    const std::string box = DIRSLASH(Node.FileboxDir.str());
    if ((Node.UseFilebox == 1 || (Node.UseFilebox == 2 && !SkipHold)) && !Node.FileboxDir.str().empty() &&
        DIREXISTS(box)) {
        for (const std::string& f : listFolder(box, "*")) {
            if (limit != 0 && FILEBYTESIZE(box + f) >= limit) continue;
            if (!Queue.ADD(true, box, "", f)) continue;
            Queue.QData.back().SourcePath = box;
        }
    }
}

// ===== Areafix =============================================================================

void SENDAREAFIX(const RECMESSAGEBASE& Base, std::string& Error) {
    Error.clear();
    if (Base.NetAddr < 1 || Base.NetAddr > 50) {
        Error = "Address not set";
        return;
    }
    if (Base.EchoTag.str().empty()) {
        Error = "Echotag not set";
        return;
    }
    const RECECHOMAILADDR& aka = BBSCFG.NetAddress[Base.NetAddr - 1];
    RECECHOMAILNODE uplink{};
    if (!GETNODEBYROUTE(aka, uplink) && !GETNODEBYADDRESS2(aka, uplink, false, -1, true)) {
        Error = "No Netmail route";
        return;
    }
    if (uplink.FixPass.str().empty()) {
        Error = "Areafix password not set";
        return;
    }
    RECMESSAGEBASE net{};
    if (!GETMBASEBYNETZONE(uplink.Address.Zone, net)) {
        Error = "No Netmail base";
        return;
    }
    if (!SAVEMESSAGE(net, {"-" + Base.EchoTag.str()}, uplink.Address, uplink.FixPass.str(),
                     "Areafix", BBSCFG.SysopName.str()))
        Error = "Error saving message";
}
