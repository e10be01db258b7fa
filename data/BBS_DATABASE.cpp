#include "data/BBS_DATABASE.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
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
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"

// ===== System configuration, users and passwords ============================

RECCONFIG BBSCFG{};
std::string BBSCFGPATH;
uint8_t BBSCFGSTATUS = 0;

namespace {

constexpr uint16_t ConfigRecSize = sizeof(RECCONFIG);
constexpr int32_t UserRecSize = sizeof(RECUSER);
constexpr int32_t UserBufSize = 16384;

std::string ConfigFileName() { return BBSCFGPATH + "kelvox.dat"; }
std::string UserFileName() { return BBSCFG.DataPath.str() + "users.dat"; }

std::string CurrentFolder() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return CLEANPATHNAME(buf);
}

// Field equals an upper-case name, the field's case ignored; no allocation,
// as the name search runs this for every record of the file.
bool SameUpper(std::string_view field, std::string_view upper) {
    if (field.size() != upper.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i)
        if (UPCASE(field[i]) != upper[i]) return false;
    return true;
}

bool IsLive(const RECUSER& u) { return (u.Flags & UserDeleted) == 0; }

// Reads users.dat front to back in blocks of whole records, shared, and
// calls Visit (record, 1-based number) until it returns true. The result is
// that record's number, 0 when none was chosen, -1 when the file cannot be
// opened. Last is the last record read, for callers that hand it back.
// Reading whole blocks straight from the file keeps a full scan close to
// the cost of reading the file once.
template <typename F>
int32_t ScanUsers(F Visit, RECUSER* Last = nullptr) {
    constexpr int32_t Block = 64;
    TBinFile f(UserFileName());
    if (!IORESET(f, UserRecSize, fmRWDenyNone)) return -1;
    std::unique_ptr<RECUSER[]> recs(new RECUSER[Block]);
    int32_t n = 0;
    int32_t done = 0;
    while (IOBLOCKREAD(f, recs.get(), Block, done) && done > 0) {
        for (int32_t i = 0; i < done; ++i) {
            if (Visit(recs[i], n + i + 1)) {
                if (Last) *Last = recs[i];
                return n + i + 1;
            }
        }
        n += done;
        if (Last) *Last = recs[done - 1];
        if (done < Block) break;
    }
    return 0;
}

}  // namespace

uint8_t GETBASECONFIGURATION(bool UseEnv, RECCONFIG& Config, bool KeepPath) {
    if (KeepPath) {
        BBSCFGPATH = Config.SystemPath.str();
    } else {
        BBSCFGPATH.clear();
        if (FILEEXIST("kelvox.dat")) {
            BBSCFGPATH = CurrentFolder();
        } else if (UseEnv) {
            const char* env = std::getenv("kelvoxbbs");
            if (env && *env) BBSCFGPATH = DIRSLASH(env);
        }
    }

    TBinFile f(ConfigFileName());
    if (!IORESET(f, ConfigRecSize, fmRWDenyNone)) return 1;
    // A file of an older release is shorter: its bytes land at the front of
    // the record and its own version text decides below.
    RECCONFIG read = Config;
    int32_t whole = 0;
    IOBLOCKREAD(f, &read, 1, whole);
    const int64_t got = f.LastBytes;
    f.Close();

    const bool current = read.DataVersion == KelvoxDataVersion;
    // A current-version file cut short would leave the tail of the record
    // stale; it is not a usable configuration.
    if (current && got < static_cast<int64_t>(sizeof(RECCONFIG))) return 1;
    Config = read;
    return current ? 0 : 2;
}

bool PUTBASECONFIGURATION(const RECCONFIG& Config) {
    TBinFile f(ConfigFileName());
    if (!IORESET(f, ConfigRecSize, fmRWDenyWrite)) return false;
    bool ok = IOWRITE(f, &Config);
    if (&Config != &BBSCFG) BBSCFG = Config;
    ok = (f.Close() == IO_OK) && ok;
    return ok;
}

bool CHANGESYSTEMCALLS(bool Restart, uint32_t Value) {
    TBinFile f(ConfigFileName());
    if (!IORESET(f, ConfigRecSize, fmRWExclusive)) return false;
    RECCONFIG cfg;
    bool ok = IOREAD(f, &cfg);
    if (ok) {
        cfg.SystemCalls = Restart ? Value : cfg.SystemCalls + Value;
        ok = IOSEEK(f, 0) && IOWRITE(f, &cfg);
    }
    ok = (f.Close() == IO_OK) && ok;
    if (ok) BBSCFG = cfg;
    return ok;
}

bool CREATEBASECONFIGURATION(const std::string& Folder, const RECCONFIG& Config) {
    const std::string name = Folder + "kelvox.dat";
    if (FILEEXIST(name)) return false;
    TBinFile f(name, FilePermPrivate);
    if (!IOREWRITE(f, ConfigRecSize, fmRWExclusive)) return false;
    bool ok = IOWRITE(f, &Config);
    ok = (f.Close() == IO_OK) && ok;
    return ok;
}

// --- users.dat ---------------------------------------------------------------

bool OPENUSERBASE(std::unique_ptr<TFileBuffer>& Buffer, uint8_t OpenMode) {
    return FBOPEN(Buffer, UserFileName(), UserBufSize, UserRecSize, OpenMode,
                  fmRWDenyNone, 0, FilePermPrivate);
}

bool GETUSERBYREC(int32_t RecNum, RECUSER& User) {
    TBinFile f(UserFileName());
    if (!IORESET(f, UserRecSize, fmRWDenyNone)) return false;
    RECUSER rec;
    bool ok = IOSEEK(f, static_cast<int64_t>(RecNum) - 1) && IOREAD(f, &rec);
    f.Close();
    if (ok) User = rec;
    return ok;
}

bool PUTUSERBYREC(int32_t RecNum, const RECUSER& User, bool Append) {
    if (RecNum == -1) return false;
    TBinFile f(UserFileName(), FilePermPrivate);
    bool ok;
    if (Append) {
        // Exclusive, so that finding the end and writing there is one step
        // against other nodes appending at the same moment. A missing file
        // is made in the same open, never emptying one that another node has
        // just made and appended to.
        bool created = false;
        if (!IOOPENCREATE(f, UserRecSize, fmRWExclusive, created)) return false;
        ok = IOSEEK(f, f.FileSize()) && IOWRITE(f, &User);
    } else {
        if (!IORESET(f, UserRecSize, fmRWDenyNone)) return false;
        ok = IOSEEK(f, static_cast<int64_t>(RecNum) - 1) && IOWRITE(f, &User);
    }
    ok = (f.Close() == IO_OK) && ok;
    return ok;
}

bool SAVEUSER(const RECUSER& User, int32_t RecNum) {
    // Exclusive: the buffer is written back whole, and no other writer may
    // change the records it holds in the meantime.
    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, UserFileName(), UserBufSize, UserRecSize, 1, fmRWExclusive, 0,
                FilePermPrivate))
        return false;
    RECUSER rec;
    int64_t pos = -1;
    if (RecNum > 0 && fb->SEEKRECORD(RecNum - 1) && fb->READRECORD(&rec) &&
        rec.PermIdx == User.PermIdx) {
        pos = RecNum - 1;
    } else {
        // The file was packed since the record was read: find it again.
        fb->SEEKRECORD(0);
        for (int64_t n = 0; fb->READRECORD(&rec); ++n) {
            if (rec.PermIdx == User.PermIdx) {
                pos = n;
                break;
            }
        }
    }
    if (pos < 0) {
        fb->CLOSESTREAM();
        return false;
    }
    bool ok = fb->SEEKRECORD(pos);
    if (ok) fb->WRITERECORD(&User);
    ok = fb->CLOSESTREAM() && ok;
    return ok;
}

int32_t GETUSERBYINDEX(int32_t Index, RECUSER& User) {
    RECUSER found;
    const int32_t n =
        ScanUsers([Index](const RECUSER& rec, int32_t) { return rec.PermIdx == Index; }, &found);
    if (n <= 0) return -1;
    User = found;
    return n - 1;
}

bool USERNAMED(const RECUSER& Rec, const std::string& Name) {
    const std::string name = STRUPPER(Name);
    return !name.empty() && IsLive(Rec) &&
           (SameUpper(Rec.RealName.view(), name) || SameUpper(Rec.Handle.view(), name));
}

int32_t USEREXISTS(const std::string& Name1, const std::string& Name2, RECUSER* User) {
    if (Name1.empty() && Name2.empty()) return -1;
    RECUSER found;
    const int32_t n = ScanUsers(
        [&](const RECUSER& rec, int32_t) { return USERNAMED(rec, Name1) || USERNAMED(rec, Name2); },
        &found);
    if (n < 0) return -2;
    if (n == 0) return -1;
    if (User) *User = found;
    return n;
}

bool SEARCHFORUSER(const std::string& Name, RECUSER& User, int32_t& RecNum) {
    const std::string name = STRUPPER(Name);
    if (name.empty()) return false;
    const int32_t n = ScanUsers(
        [&name](const RECUSER& rec, int32_t) {
            return IsLive(rec) &&
                   (SameUpper(rec.RealName.view(), name) || SameUpper(rec.Handle.view(), name));
        },
        &User);
    if (n <= 0) return false;
    RecNum = n;
    return true;
}

bool GETCHATRECORD(uint16_t Node, CHATREC& Rec) {
    TBinFile f(BBSCFG.DataPath.str() + "chat" + STRI2S(Node) + ".dat");
    if (!IORESET(f, sizeof(CHATREC), fmRWDenyNone)) return false;
    CHATREC rec;
    bool ok = IOREAD(f, &rec);
    f.Close();
    // The record of a node that died without erasing it is nobody on line.
    ok = ok && NODEPROCESSRUNNING(rec.ProcessID);
    if (ok) Rec = rec;
    return ok;
}

uint16_t ISUSERONLINE(const std::string& Name, uint16_t SkipNode) {
    CHATREC rec;
    for (uint16_t n = 1; n <= BBSCFG.MaxNodes; ++n) {
        if (n == SkipNode || !GETCHATRECORD(n, rec)) continue;
        if (rec.Active && rec.Handle == Name) return n;
    }
    return 0;
}

void RESETUSERDEFAULTS(RECUSER& User) {
    std::memset(&User, 0, sizeof User);
    const RECCONFIG& c = BBSCFG;
    User.RealName = "Unknown";
    User.Handle = "Unknown";
    User.Theme = c.DefaultTheme.view();
    User.Birthday = CURDATEJULIAN();
    User.Gender = 'U';
    User.FirstOn = static_cast<int32_t>(CURDATEUNIX());
    User.TimeLeft = c.LoginTime;
    User.Archive = c.QwkArchive.view();
    User.LastMGroup = c.StartMsgGroup;
    User.LastFGroup = c.StartFileGroup;
    // An "Ask" choice starts the account with the feature on; the
    // application then asks.
    User.UseQuoteWin = c.NewUserQuoteMode > 0;
    User.NodeChat = c.NewUserNodeChat > 0;
    User.HotKeys = c.NewUserHotKeys > 0;
    User.UseMIndex = c.NewUserMsgIndex > 0;
    User.UseEIndex = c.NewUserMailIndex > 0;
    User.MReadType = c.NewUserMsgReader != 0;
    User.FileList = c.NewUserFileList != 0;
    User.EditType = c.NewUserEditor != 0;
    User.DateType = (c.NewUserDateType == 2 || c.NewUserDateType == 3) ? c.NewUserDateType : 1;
    User.UseTagLines = (c.NewUserTaglines >= 1 && c.NewUserTaglines <= 3) ? c.NewUserTaglines : 0;
}

void WHITELISTIP(const std::string& Address) {
    if (Address.empty()) return;
    const std::string name = BBSCFG.DataPath.str() + "whitelist.txt";
    // The list is held open and locked from its load to its save, so two
    // nodes adding addresses at once do not lose one. A missing file is made
    // first without emptying one that another node has just made.
    if (!FILEEXIST(name) && SAVEFILEPOS(name, "", 0, 0) != 0) return;
    TKDLStringList list;
    if (list.LOADFILE(name, false, false, true) != 0) return;
    if (list.ADDUNIQUE(Address) == -1) list.SAVEFILE(name, false);
}

// --- chatroom.dat: the teleconference rooms ---------------------------------

namespace {

std::string ChatRoomsName() { return BBSCFG.DataPath.str() + "chatroom.dat"; }

}  // namespace

bool CREATECHATROOMS(TBinFile& File) {
    File.Assign(ChatRoomsName());
    // A file that is there (even one held by another program or damaged)
    // keeps every topic the callers set; only a missing one is made.
    if (FILEEXIST(File.Name)) return true;
    bool created = false;
    if (!IOOPENCREATE(File, sizeof(RECCHATROOM), fmRWExclusive, created)) return false;
    bool ok = true;
    if (created) {
        RECCHATROOM room;
        std::memset(&room, 0, sizeof room);
        room.Topic = "None";
        for (int r = 0; r < ChatRoomCount && ok; ++r) ok = IOWRITE(File, &room);
        // A half-written file would hide rooms; the next entry makes it again.
        if (!ok) FILEERASE(File.Name);
    }
    File.Close();
    return ok;
}

bool GETCHATROOM(TBinFile& File, uint8_t Room, RECCHATROOM& Rec) {
    if (Room < 1 || Room > ChatRoomCount) return false;
    File.Assign(ChatRoomsName());
    if (!IORESET(File, sizeof(RECCHATROOM), fmRWDenyNone)) return false;
    RECCHATROOM rec;
    const bool ok = IOSEEK(File, Room - 1) && IOREAD(File, &rec);
    File.Close();
    if (ok) Rec = rec;
    return ok;
}

bool PUTCHATROOM(TBinFile& File, uint8_t Room, const RECCHATROOM& Rec) {
    if (Room < 1 || Room > ChatRoomCount) return false;
    File.Assign(ChatRoomsName());
    if (!IORESET(File, sizeof(RECCHATROOM), fmRWDenyNone)) return false;
    const bool ok = IOSEEK(File, Room - 1) && IOWRITE(File, &Rec);
    return File.Close() == 0 && ok;
}

// --- Passwords ---------------------------------------------------------------

namespace {

constexpr std::size_t ClearTextMax = sizeof(USERPASSWORDRECORD::ClearText);
constexpr std::string_view EncPrefix = "{ENC}";
constexpr std::size_t DigestLen = 64;

PHASHDESC Sha512Desc() { return FINDHASH_BY_ID(_SHA512); }

TSHA512DIGEST Sha512(std::string_view text) {
    TSHA512DIGEST d{};
    SHA512FULLXL(d, text.data(), text.size());
    return d;
}

// Stored clear text: bytes 1 up to the first zero byte. All 100 bytes are
// read back, so a password that fills the field still matches.
std::string StoredClearText(const USERPASSWORDRECORD& rec) {
    const char* p = reinterpret_cast<const char*>(rec.ClearText);
    return std::string(p, ::strnlen(p, ClearTextMax));
}

void HashInto(USERPASSWORDRECORD& rec, const uint8_t* digest, int32_t iterations,
              const uint8_t* salt) {
    std::memset(&rec, 0, sizeof rec);
    rec.Kind = PBKDF2_SHA512_Hash;
    rec.Hash.Iterations = iterations;
    std::memcpy(rec.Hash.Salt, salt, sizeof rec.Hash.Salt);
    PBKDF2(Sha512Desc(), digest, DigestLen, rec.Hash.Salt, sizeof rec.Hash.Salt,
           static_cast<uint32_t>(iterations), rec.Hash.Key, sizeof rec.Hash.Key);
}

uint8_t SaltByte() {
    static std::mt19937 gen{std::random_device{}()};
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 254)(gen));
}

bool SameBytes(const void* a, const void* b, std::size_t n) {
    // Every byte is looked at, so the time taken tells nothing.
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= x[i] ^ y[i];
    return diff == 0;
}

}  // namespace

void SETUSERPW(uint8_t Kind, const std::string& Password, USERPASSWORDRECORD& Rec,
               int32_t Iterations) {
    if (Kind > PBKDF2_SHA512_Hash) return;
    if (Iterations < 1) Iterations = 1;
    if (Kind == PBKDF2_SHA512_Hash) {
        const TSHA512DIGEST digest = Sha512(Password);
        uint8_t salt[sizeof Rec.Hash.Salt];
        for (auto& b : salt) b = SaltByte();
        HashInto(Rec, digest.data(), Iterations, salt);
        return;
    }
    const std::string text = Kind == ClearText_Insensitive ? STRUPPER(Password) : Password;
    std::memset(&Rec, 0, sizeof Rec);
    Rec.Kind = Kind;
    std::memcpy(Rec.ClearText, text.data(), std::min(text.size(), ClearTextMax));
}

bool CHECKUSERPW(const std::string& Password, const USERPASSWORDRECORD& Rec, bool AutoLogon) {
    if (Password.find_first_not_of(' ') == std::string::npos) return false;
    static const uint8_t none[ClearTextMax] = {};
    if (std::memcmp(Rec.ClearText, none, ClearTextMax) == 0) return false;

    std::string pw = Password;
    bool preHashed = false;
    if (AutoLogon && pw.compare(0, EncPrefix.size(), EncPrefix) == 0) {
        // Two digests follow: of the password as typed, then in upper case.
        if (pw.size() < EncPrefix.size() + 2 * DigestLen) return false;
        const std::size_t half = Rec.Kind == ClearText_Insensitive ? 1 : 0;
        pw = pw.substr(EncPrefix.size() + half * DigestLen, DigestLen);
        preHashed = true;
    } else if (Rec.Kind == ClearText_Insensitive) {
        pw = STRUPPER(pw);
    }

    if (Rec.Kind == PBKDF2_SHA512_Hash) {
        // A count below 1 is never written; taken as unsigned it would run
        // for hours.
        if (Rec.Hash.Iterations < 1) return false;
        TSHA512DIGEST digest{};
        if (preHashed)
            std::memcpy(digest.data(), pw.data(), DigestLen);
        else
            digest = Sha512(pw);
        USERPASSWORDRECORD built;
        HashInto(built, digest.data(), Rec.Hash.Iterations, Rec.Hash.Salt);
        return SameBytes(&built, &Rec, sizeof Rec);
    }
    if (Rec.Kind > PBKDF2_SHA512_Hash) return false;

    const std::string stored = StoredClearText(Rec);
    if (preHashed) {
        const TSHA512DIGEST d = Sha512(stored);
        return SameBytes(d.data(), pw.data(), DigestLen);
    }
    return stored == pw;
}

uint8_t CHECKPWPOLICY(const std::string& Password) {
    if (Password.size() < BBSCFG.PWMinLength) return 1;
    std::size_t upper = 0, digits = 0, other = 0;
    for (unsigned char ch : Password) {
        if (ch >= '0' && ch <= '9')
            ++digits;
        else if (ch >= 'A' && ch <= 'Z')
            ++upper;
        else if (ch < 'a' || ch > 'z')
            ++other;
    }
    if (upper < BBSCFG.PWMinUpper) return 2;
    if (digits < BBSCFG.PWMinDigits) return 3;
    if (other < BBSCFG.PWMinSymbols) return 4;
    return 0;
}

// ===== end of system configuration, users and passwords =====================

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
    if (!FBOPEN(fb, ScanFile(Base), 8192, sizeof(RECMESSAGESCAN), 2, fmRWDenyNone, 0)) return -2;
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
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, usable.size() - 1);
    return usable[pick(rng)];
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

// ===== Configuration record files, archivers and programs ===================

namespace {

constexpr int32_t ArchiveRecSize = sizeof(RECARCHIVE);
constexpr int32_t ServerRecSize = sizeof(SERVERINFORECORD);
constexpr std::size_t TextLineMax = 255;
constexpr std::size_t DizLineMax = 50;
// Read access, sharing with everybody: display and text files.
constexpr uint8_t ReadDenyNone = 64;

// Lines of a text file as a length-prefixed string receives them: line ends
// LF, CR LF or CR; a longer line is cut to 255 and the rest of it skipped.
class TTextLineReader {
public:
    explicit TTextLineReader(const std::string& Name) : File(Name) {
        Opened = IORESET(File, 1, ReadDenyNone);
    }
    bool IsOpen() const { return Opened; }

    bool ReadLine(std::string& Line) {
        Line.clear();
        uint8_t c;
        if (!Next(c)) return false;
        for (;;) {
            if (c == '\n') return true;
            if (c == '\r') {
                if (Next(c) && c != '\n') --Pos;
                return true;
            }
            if (Line.size() < TextLineMax) Line += static_cast<char>(c);
            if (!Next(c)) return true;
        }
    }

private:
    bool Next(uint8_t& c) {
        if (Pos >= Got) {
            int32_t done = 0;
            if (AtEnd || !IOBLOCKREAD(File, Buf, sizeof Buf, done)) return false;
            Got = static_cast<int32_t>(File.LastBytes);
            Pos = 0;
            AtEnd = Got < static_cast<int32_t>(sizeof Buf);
            if (Got == 0) return false;
        }
        c = Buf[Pos++];
        return true;
    }

    TBinFile File;
    bool Opened = false;
    bool AtEnd = false;
    uint8_t Buf[8192];
    int32_t Got = 0;
    int32_t Pos = 0;
};

// The command line of an archiver template: %1, %2 and %3 become the quoted
// values, any other "%x" (and a "%" at the end) disappears.
std::string BuildArchiveCommand(const std::string& Template, const std::string& ArcName,
                                const std::string& FileMask, const std::string& WorkPath,
                                uint8_t Mode) {
    std::string out;
    for (std::size_t i = 0; i < Template.size(); ++i) {
        if (Template[i] != '%') {
            out += Template[i];
            continue;
        }
        if (++i >= Template.size()) break;
        switch (Template[i]) {
        case '1': out += SHELLQUOTE(ArcName); break;
        case '2':
            // Packing names files on disk, which only the shell expands; an
            // unpack mask is matched by the archiver against its members.
            out += Mode == 1 ? SHELLQUOTEMASK(FileMask) : SHELLQUOTE(FileMask);
            break;
        case '3': out += SHELLQUOTE(WorkPath); break;
        default: break;
        }
    }
    return out + " > /dev/null 2>&1";
}

}  // namespace

bool OSTYPEMATCH(uint8_t OSType) {
#if defined(__APPLE__)
    constexpr uint8_t ThisPlatform = OSTYPE_OSX;
#else
    constexpr uint8_t ThisPlatform = OSTYPE_LINUX;
#endif
    return OSType == ThisPlatform || OSType == OSTYPE_ALL;
}

void EXECUTEARCHIVE(std::string& Result, const std::string& WorkPath,
                    const std::string& ArcName, const std::string& ArcType,
                    const std::string& FileMask, uint8_t Mode) {
    Result.clear();
    // The extension of the file part: a dot in a folder name is no type.
    const std::string type = STRUPPER(ArcType.empty() ? JUSTFILEEXT(JUSTFILE(ArcName)) : ArcType);

    std::unique_ptr<TFileBuffer> fb;
    if (!FBOPEN(fb, BBSCFG.DataPath.str() + "archive.dat", 4096, ArchiveRecSize, 1,
                fmRWDenyNone, 0))
        return;
    RECARCHIVE arc{};
    bool found = false;
    while (!fb->EOF_()) {
        if (!fb->READRECORD(&arc)) break;
        if (arc.Active && OSTYPEMATCH(arc.OSType) && STRUPPER(arc.Ext.str()) == type) {
            found = true;
            break;
        }
    }
    fb->CLOSESTREAM();
    if (!found) return;

    std::string command;
    if (Mode == 1) command = arc.Pack.str();
    else if (Mode == 2) command = arc.Unpack.str();

    if (STRUPPER(command) == "@TEXTDIZ") {
        CREATETEXTFILEDIZ(ArcName, WorkPath);
        return;
    }
    if (command.empty() || command[0] == '@') return;

    const std::string line = BuildArchiveCommand(command, ArcName, FileMask, WorkPath, Mode);
    const int32_t code = EXECUTEPROGRAM("", line);
    Result = "Execute Res: " + STRI2S(code) + " Cmd: " + line;
}

void CREATETEXTFILEDIZ(const std::string& TextFile, const std::string& TargetPath) {
    TTextLineReader in(TextFile);
    if (!in.IsOpen()) return;
    std::string line;
    bool begun = false;
    while (!begun && in.ReadLine(line))
        begun = STRUPPER(line).find("@BEGIN_FILE_ID_DIZ") != std::string::npos;
    if (!begun) return;

    std::string text;
    while (in.ReadLine(line)) {
        if (STRUPPER(line).find("@END_FILE_ID_DIZ") != std::string::npos) break;
        std::string kept = STRSTRIPB(line, ' ').substr(0, DizLineMax);
        if (!kept.empty()) text += kept + "\n";
    }
    if (text.empty()) return;

    // Opened without truncation and emptied only once the lock is held, so
    // a file another process has open is never cut under it.
    TBinFile out(TargetPath + "file_id.diz");
    if (!IOREWRITE(out, 1, fmRWExclusive)) return;
    int32_t done = 0;
    IOBLOCKWRITE(out, text.data(), static_cast<int32_t>(text.size()), done);
    out.Close();
}

int32_t EXECUTEPROGRAM(const std::string& Folder, const std::string& Command) {
    std::unique_ptr<TBUFFERIMAGEREC> screen;
    if (CONSOLE) {
        screen = std::make_unique<TBUFFERIMAGEREC>();
        CONSOLE->GETSCREENIMAGE(1, 1, 80, 25, *screen);
    }
    const std::string back = CurrentFolder();
    int32_t result = -1;
    // A program meant for another folder is not run in this one.
    if (Folder.empty() || DIRCHANGE(Folder)) result = SHELLRUN(Command);
    if (!back.empty()) DIRCHANGE(back);
    if (screen) CONSOLE->PUTSCREENIMAGE(*screen);
    return result;
}

std::string GETSERVERPORT(int32_t ServerType) {
    TBinFile f(BBSCFG.DataPath.str() + "servers.dat");
    if (!IORESET(f, ServerRecSize, fmRWDenyNone)) return std::string();
    SERVERINFORECORD rec;
    std::string port;
    while (!f.Eof() && IOREAD(f, &rec)) {
        if (rec.Active && rec.ServerType == ServerType) {
            port = ":" + STRI2S(rec.Port);
            break;
        }
    }
    f.Close();
    return port;
}

std::string GETERRORSTRING(int32_t Code) {
    const char* text;
    switch (Code) {
    case 0: text = "Normal"; break;
    case 2: text = "File not found"; break;
    case 3: text = "Path not found"; break;
    case 5: text = "Access denied"; break;
    case 100: text = "Disk read error"; break;
    case 101: text = "Disk write error"; break;
    case 102: text = "File not assigned"; break;
    case 103: case 104: case 105: text = "File not open"; break;
    case 123: text = "Invalid name"; break;
    case 215: text = "Math overflow"; break;
    case 216: text = "Corrupted memory"; break;
    default: text = "Runtime error"; break;
    }
    return std::string(text) + " (" + STRI2S(Code) + ")";
}

// ===== end of configuration record files, archivers and programs ============

// ===== Themes and SAUCE records ===============================================

namespace {

// One theme.ini key and the RECTHEME bytes it fills.
enum class ThemeKeyKind : uint8_t { Byte, Word, Bool, Text };

struct ThemeKey {
    std::string Section;
    std::string Key;
    ThemeKeyKind Kind;
    std::size_t Offset;    // into RECTHEME
    int32_t Default = 0;   // numbers and Booleans
    int32_t Min = 0;
    int32_t Max = 255;     // a key without a stated range still fits its byte
    std::size_t Width = 0; // text capacity
};

// Every key, in the order SAVETHEME writes them.
const std::vector<ThemeKey>& ThemeKeys() {
    static const std::vector<ThemeKey> keys = [] {
        std::vector<ThemeKey> k;
        auto text = [&](const char* sec, const char* key, std::size_t off, std::size_t width) {
            k.push_back({sec, key, ThemeKeyKind::Text, off, 0, 0, 0, width});
        };
        auto byte = [&](const std::string& sec, const std::string& key, std::size_t off,
                        int32_t def, int32_t min = 0, int32_t max = 255) {
            k.push_back({sec, key, ThemeKeyKind::Byte, off, def, min, max, 0});
        };
        auto flag = [&](const std::string& sec, const char* key, std::size_t off, bool def) {
            k.push_back({sec, key, ThemeKeyKind::Bool, off, def ? 1 : 0, 0, 1, 0});
        };
#define T(field) offsetof(RECTHEME, field)
        text("Info", "name", T(Desc), 40);
        text("Info", "author", T(Author), 30);
        text("Info", "group", T(Group), 30);
        text("Info", "contact", T(Contact), 60);
        k.push_back({"Info", "Order", ThemeKeyKind::Word, T(Order), 1, 1, 65000, 0});
        text("Info", "Access", T(ListACS), 30);
        byte("Info", "Font", T(FontMode), 0, 0, 8);
        byte("Info", "Color", T(ColorMode), 0, 0, 2);

        flag("Fallback", "Def_Prompt", T(DefPrompt), true);
        flag("Fallback", "Def_Text", T(DefText), true);
        flag("Fallback", "Def_Menu", T(DefMenu), true);
        flag("Fallback", "Def_Script", T(DefScript), true);
        text("Fallback", "Prompt", T(PromptFallback), 20);
        text("Fallback", "Text", T(TextFallback), 20);
        text("Fallback", "Menu", T(MenuFallback), 20);
        text("Fallback", "Script", T(ScriptFallback), 20);

        flag("Flags", "ASCII", T(AllowASCII), true);
        flag("Flags", "ANSI", T(AllowANSI), true);
        flag("Flags", "LightBarYN", T(LightbarYN), true);
        byte("Flags", "FileTagChar", T(TagChar), 42, 32, 254);
        byte("Flags", "NewMsgChar", T(NewMsgChar), 42, 32, 254);
        byte("Flags", "NewVoteChar", T(NewVoteChar), 42, 32, 254);

        byte("Input", "TextColor", T(FieldColor1), 31, 0, 255);
        byte("Input", "FillColor", T(FieldColor2), 31, 0, 255);
        byte("Input", "FillChar", T(FieldChar), 32, 32, 254);
        byte("Input", "PassChar", T(EchoChar), 42, 32, 254);
        byte("Input", "LeftChar", T(LeftChar), 0, 0, 254);
        byte("Input", "LeftAttr", T(LeftAttr), 9, 1, 255);
        byte("Input", "RightChar", T(RightChar), 0, 0, 254);
        byte("Input", "RightAttr", T(RightAttr), 9, 1, 255);

        for (int i = 0; i < 10; ++i) byte("Colors", std::to_string(i), T(Colors) + i, 7, 1, 255);

        for (int b = 0; b < 4; ++b) {
            const std::string sec = "Box" + std::to_string(b + 1);
            const std::size_t box = T(Box) + b * sizeof(RECTHEMEBOX);
#define B(field) (box + offsetof(RECTHEMEBOX, field))
            byte(sec, "Frame", B(FrameType), 6, 1, 8);
            byte(sec, "Attr1", B(BoxAttr), 127, 1, 255);
            byte(sec, "Attr2", B(BoxAttr2), 120, 1, 255);
            byte(sec, "Attr3", B(BoxAttr3), 127, 1, 255);
            byte(sec, "Attr4", B(BoxAttr4), 120, 1, 255);
            flag(sec, "Shadow", B(Shadow), true);
            byte(sec, "ShadowAttr", B(ShadowAttr), 8, 1, 255);
            byte(sec, "HeaderAttr", B(HeadAttr), 31, 1, 255);
            byte(sec, "HeaderType", B(HeadType), 0, 0, 2);
            byte(sec, "OKAttr", B(OKAttr), 30, 1, 255);
            byte(sec, "TextAttr", B(TextAttr), 121, 1, 255);
            byte(sec, "BarLow", B(BarLow), 121, 1, 255);
            byte(sec, "BarLowKey", B(BarLowKey), 127, 1, 255);
            byte(sec, "BarHigh", B(BarHigh), 30, 1, 255);
            byte(sec, "BarHighKey", B(BarHighKey), 31, 1, 255);
#undef B
        }

        const std::pair<const char*, std::size_t> bars[] = {
            {"Bar_Voting", T(VotingBar)}, {"Bar_File", T(FileBar)}, {"Bar_Msg", T(MsgBar)}};
        for (const auto& [sec, bar] : bars) {
#define P(field) (bar + offsetof(RECPERCENT, field))
            flag(sec, "Active", P(Active), false);
            byte(sec, "Format", P(Format), 0);
            byte(sec, "Size", P(Size), 10);
            byte(sec, "X", P(X), 0);
            byte(sec, "Y", P(Y), 0);
            byte(sec, "LowChar", P(LowChar), 176, 1, 255);
            byte(sec, "LowAttr", P(LowAttr), 8);
            byte(sec, "HighChar", P(HighChar), 178, 1, 255);
            byte(sec, "HighAttr", P(HighAttr), 31);
#undef P
        }
#undef T
        return k;
    }();
    return keys;
}

std::string ThemeFolder(const std::string& Name) {
    return BBSCFG.ThemePath.str() + Name + "/";
}

// A length-prefixed text field at At with capacity Width.
void PutText(uint8_t* At, std::size_t Width, const std::string& Text) {
    const std::size_t n = std::min(Text.size(), Width);
    At[0] = static_cast<uint8_t>(n);
    std::memcpy(At + 1, Text.data(), n);
}

std::string GetText(const uint8_t* At, std::size_t Width) {
    return std::string(reinterpret_cast<const char*>(At + 1), std::min<std::size_t>(At[0], Width));
}

// A SAUCE text field: up to the first NUL, trailing spaces removed.
std::string SauceText(const uint8_t* Rec, std::size_t From, std::size_t Size) {
    std::string s(reinterpret_cast<const char*>(Rec + From), Size);
    const std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return STRSTRIPR(s, ' ');
}

}  // namespace

bool GETTHEME(const std::string& Name, RECTHEME& Theme) {
    std::memset(&Theme, 0, sizeof Theme);
    if (Name.empty()) return false;
    const std::string folder = ThemeFolder(Name);
    TIniFile ini(folder + "theme.ini");
    if (!ini.Opened) return false;

    auto* bytes = reinterpret_cast<uint8_t*>(&Theme);
    for (const auto& k : ThemeKeys()) {
        uint8_t* at = bytes + k.Offset;
        switch (k.Kind) {
        case ThemeKeyKind::Text: PutText(at, k.Width, ini.READSTRING(k.Section, k.Key, "")); break;
        case ThemeKeyKind::Bool: *at = ini.READBOOLEAN(k.Section, k.Key, k.Default != 0) ? 1 : 0; break;
        case ThemeKeyKind::Byte:
            *at = static_cast<uint8_t>(ini.READINTRANGE(k.Section, k.Key, k.Default, k.Min, k.Max));
            break;
        case ThemeKeyKind::Word: {
            const auto v = static_cast<uint16_t>(ini.READINTRANGE(k.Section, k.Key, k.Default, k.Min, k.Max));
            std::memcpy(at, &v, sizeof v);
            break;
        }
        }
    }
    Theme.FileName = Name;
    Theme.TextPath = folder + "text/";
    Theme.MenuPath = folder + "menus/";
    Theme.ScriptPath = folder + "scripts/";
    Theme.ChatColor1 = 11;
    Theme.ChatColor2 = 9;
    return true;
}

bool SAVETHEME(const std::string& Name, const RECTHEME& Theme) {
    if (Name.empty()) return false;
    const std::string name = ThemeFolder(Name) + "theme.ini";
    TIniFile ini(name);
    // A file that exists but could not be read (held by another process)
    // is not replaced by one holding only these keys.
    if (!ini.Opened && FILEEXIST(name)) return false;

    const auto* bytes = reinterpret_cast<const uint8_t*>(&Theme);
    for (const auto& k : ThemeKeys()) {
        const uint8_t* at = bytes + k.Offset;
        switch (k.Kind) {
        case ThemeKeyKind::Text: ini.WRITEVALUE(k.Section, k.Key, GetText(at, k.Width)); break;
        case ThemeKeyKind::Bool: ini.WRITEVALUE(k.Section, k.Key, *at != 0); break;
        case ThemeKeyKind::Byte: ini.WRITEVALUE(k.Section, k.Key, static_cast<int32_t>(*at)); break;
        case ThemeKeyKind::Word: {
            uint16_t v;
            std::memcpy(&v, at, sizeof v);
            ini.WRITEVALUE(k.Section, k.Key, static_cast<int32_t>(v));
            break;
        }
        }
    }
    return ini.SAVEFILE() == 0;
}

void GETTHEMELIST(std::unique_ptr<TKDLStringList>& List, bool Filter, uint8_t Emulation) {
    if (!List)
        List = std::make_unique<TKDLStringList>();
    else
        List->CLEAR();

    std::error_code ec;
    std::filesystem::directory_iterator dir(BBSCFG.ThemePath.str(), ec), end;
    for (; !ec && dir != end; dir.increment(ec)) {
        const std::string name = dir->path().filename().string();
        if (name.empty() || name[0] == '.' || !dir->is_directory(ec)) continue;
        RECTHEME theme;
        if (!GETTHEME(name, theme)) continue;
        if (Filter && ((Emulation == 0 && !theme.AllowASCII) || (Emulation == 1 && !theme.AllowANSI)))
            continue;
        const char nul = '\0';
        List->ADD(STRPADL(STRI2S(theme.Order), 5, '0') + nul + theme.FileName.str() + nul +
                  theme.Desc.str() + nul + theme.Author.str() + nul + theme.ListACS.str());
    }
    List->SORT();
}

bool READSAUCEINFO(const std::string& FileName, RECSAUCEINFO& Info) {
    std::memset(&Info, 0, sizeof Info);
    constexpr int32_t SauceSize = 128;
    TBinFile f(FileName);
    if (!IORESET(f, 1, ReadDenyNone)) return false;
    uint8_t rec[SauceSize];
    const int64_t size = f.FileSizeBytes();
    int32_t done = 0;
    const bool read = size >= SauceSize && IOSEEK(f, size - SauceSize) &&
                      IOBLOCKREAD(f, rec, SauceSize, done) && done == SauceSize;
    f.Close();
    if (!read || std::memcmp(rec, "SAUCE", 5) != 0) return false;

    // SAUCE 00: title 7..41, author 42..61, group 62..81, data type 94,
    // file type 95, TInfo1 96..97, TInfo2 98..99, flags 105, TInfoS 106..127.
    Info.Title = SauceText(rec, 7, 35);
    Info.Author = SauceText(rec, 42, 20);
    Info.Group = SauceText(rec, 62, 20);
    Info.DataType = rec[94];
    Info.FileType = rec[95];
    if (Info.DataType == 0 || Info.DataType == 1 || Info.DataType == 6) {
        if (rec[96] != 0) Info.Width = static_cast<uint16_t>(rec[96] | (rec[97] << 8));
        Info.Lines = static_cast<uint16_t>(rec[98] | (rec[99] << 8));
    }
    if (Info.DataType == 0 || Info.DataType == 1 || Info.DataType == 5) {
        Info.Font = STRUPPER(SauceText(rec, 106, 22));
        Info.IceColors = (rec[105] & 1) ? 2 : 1;
    }
    return true;
}

uint8_t GETFONTTYPE(const std::string& FontName) {
    if (FontName.empty()) return 0;
    if (FontName.compare(0, 3, "IBM") == 0) return 2;
    static const std::pair<const char*, uint8_t> amiga[] = {
        {"AMIGA TOPAZ 1", 3},      {"AMIGA TOPAZ 2", 3},  {"AMIGA TOPAZ 1+", 4},
        {"AMIGA TOPAZ 2+", 4},     {"AMIGA MICROKNIGHT", 5}, {"AMIGA MICROKNIGHT+", 6},
        {"AMIGA MOSOUL", 7},       {"AMIGA P0T-NOODLE", 8},
    };
    for (const auto& [name, type] : amiga)
        if (FontName == name) return type;
    return 0;
}

// ===== end of themes and SAUCE records ========================================
