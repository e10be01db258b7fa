#include "data/BBS_DATABASE.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "data/BBS_COMMON.h"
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
            BBSCFGPATH = DIRCURRENT();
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

bool PUTBASECONFIGURATIONKEEPCALLS(RECCONFIG& Config) {
    TBinFile f(ConfigFileName());
    if (!IORESET(f, ConfigRecSize, fmRWExclusive)) return false;
    RECCONFIG onDisk;
    bool ok = IOREAD(f, &onDisk);
    if (ok) {
        Config.SystemCalls = onDisk.SystemCalls;
        ok = IOSEEK(f, 0) && IOWRITE(f, &Config);
    }
    ok = (f.Close() == IO_OK) && ok;
    if (ok && &Config != &BBSCFG) BBSCFG = Config;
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

uint8_t APPENDNEWUSER(RECUSER& User, int32_t& Records) {
    Records = -1;
    // The identifier is found before the file is held (the search opens it
    // too) and checked again while it is held: another node that took the
    // same one in the meantime sends this one round again.
    for (int round = 0; round < 10; ++round) {
        const int32_t index = GENERATEUID("users", false, sizeof(RECUSER), -1);
        if (index < 0) break;
        TBinFile f(UserFileName(), FilePermPrivate);
        bool created = false;
        if (!IOOPENCREATE(f, UserRecSize, fmRWExclusive, created)) break;
        bool taken = false, handleTaken = false, realTaken = false;
        RECUSER rec;
        for (int64_t n = 0; IOSEEK(f, n) && IOREAD(f, &rec); ++n) {
            taken = taken || rec.PermIdx == index;
            handleTaken = handleTaken || USERNAMED(rec, User.Handle.str());
            realTaken = realTaken || USERNAMED(rec, User.RealName.str());
        }
        if (handleTaken || realTaken) {
            f.Close();
            return handleTaken ? NewUserHandleTaken : NewUserRealNameTaken;
        }
        if (taken) {
            f.Close();
            continue;
        }
        const int64_t records = f.FileSize();
        User.PermIdx = index;
        bool ok = records >= 0 && IOSEEK(f, records) && IOWRITE(f, &User);
        const int32_t code = IOCODE;
        ok = f.Close() == IO_OK && ok;
        if (ok) {
            Records = static_cast<int32_t>(records);
            return NewUserAppended;
        }
        IOCODE = code ? code : IO_WRITESHORT;
        break;
    }
    return NewUserNotWritten;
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

namespace {

// The name and state of a process from /proc/<pid>/stat ("pid (name) S ...");
// false when the system does not tell.
bool ProcessNameAndState(const std::string& Pid, std::string& Name, char& State) {
    std::ifstream f("/proc/" + Pid + "/stat");
    std::string line;
    if (!f || !std::getline(f, line)) return false;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= line.size())
        return false;
    Name = line.substr(open + 1, close - open - 1);
    State = line[close + 2];
    return true;
}

const std::string& OwnProgramName() {
    static const std::string name = [] {
        std::string n;
        char state = 0;
        ProcessNameAndState("self", n, state);
        return n;
    }();
    return name;
}

}  // namespace

bool NODEPROCESSRUNNING(int32_t Pid) {
    if (Pid <= 0) return false;
    if (::kill(static_cast<pid_t>(Pid), 0) != 0 && errno != EPERM) return false;
    std::string name;
    char state = 0;
    // Without /proc the id alone has to do.
    if (!ProcessNameAndState(std::to_string(Pid), name, state)) return true;
    // A process id comes round again, after a reboot above all.
    if (state == 'Z' || state == 'X') return false;
    return name == "kelvox" || name == OwnProgramName();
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
