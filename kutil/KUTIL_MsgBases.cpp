// PurgeMessageBases, PackMessageBases, PostTextFiles and LinkMessages: the
// JAM message base upkeep of kutil.
#include "kutil/KUTIL_Tasks.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

const char* const BaseExts[] = {".jhr", ".jdt", ".jdx", ".jlr"};

std::string basePath(const RECMESSAGEBASE& B) { return B.Path.str() + B.FileName.str(); }

TMSGBASEJAM* openBase(const std::string& Path, const std::string& Work) {
    TMSGBASEJAM* jam = TMSGBASEJAM::INIT();
    if (!jam) return nullptr;
    jam->SETMSGPATH(Path);
    jam->SETTEMPFILE(KUTIL.TempPath + Work);
    if (jam->OPENMSGBASE() == 0) return jam;
    jam->DONE();
    return nullptr;
}

void closeBase(TMSGBASEJAM*& Jam) {
    if (!Jam) return;
    Jam->CLOSEMSGBASE();
    Jam->DONE();
    Jam = nullptr;
}

// The live messages, counted in the index: the header's ActiveMsgs is left
// wrong by some tossers (crashmail after a toss of more than about a
// hundred messages), and a count rule built on it would purge everything.
int64_t liveMessages(TMSGBASEJAM& Jam) {
    int64_t n = 0;
    for (Jam.SEEKFIRST(1); Jam.SEEKFOUND(); Jam.SEEKNEXT()) ++n;
    return n;
}

struct LiveUser {
    std::string Handle, Real;
};

bool loadUsers(std::vector<LiveUser>& Users, std::vector<int32_t>* Ids = nullptr) {
    TBinFile f(BBSCFG.DataPath.str() + "users.dat");
    if (!IORESET(f, sizeof(RECUSER), fmRWDenyNone)) return false;
    RECUSER u;
    while (!f.Eof() && IOREAD(f, &u)) {
        if (u.Flags & UserDeleted) continue;
        Users.push_back({STRUPPER(STRSTRIPB(u.Handle.str(), ' ')), STRUPPER(STRSTRIPB(u.RealName.str(), ' '))});
        if (Ids) Ids->push_back(u.PermIdx);
    }
    return true;
}

// Walks mbases.dat, the row-3 bar following the file position.
template <typename Fn>
void eachBase(Fn Visit) {
    std::unique_ptr<TFileBuffer> fb;
    if (!OPENMBASELIST(fb, 1)) return;
    const int64_t total = fb->FILESIZERAW();
    RECMESSAGEBASE base;
    while (!fb->EOF_() && fb->READRECORD(&base)) {
        BARUPDATE(fb->FILEPOSRAW(), total);
        TOUCHBUSYFILE();
        Visit(base);
    }
    fb->CLOSESTREAM();
}

void finish(const std::string& Result) {
    PROCESSRESULT(Result, 1);
    PROCESSSTATUS(StatusDone, true);
}

}  // namespace

// ===== PurgeMessageBases ===========================================================

void PurgeMessageBases() {
    const std::string section = "PurgeMessageBases";
    PROCESSNAME("Purging Message Bases", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    int64_t total = 0;
    eachBase([&](const RECMESSAGEBASE& base) {
        TMSGBASEJAM* jam = openBase(basePath(base), "msgbuf.tmp");
        if (!jam) return;
        PROCESSRESULT(base.Name.str(), 0);
        int64_t purged = 0;
        auto purge = [&](const std::string& Why, uint8_t Level) {
            jam->DELETEMSG();
            if (jam->LastError != 0) return;
            ++purged;
            LOG(Level, '!', "    Purge #" + STRI2S(jam->GETMSGNUM()) + Why);
        };
        const int mode = (base.Flags & MBPRIVATE) ? 1 : (base.Flags & MBPRIVREPLY) ? 2 : 0;
        std::vector<LiveUser> users;
        if (mode != 0 && loadUsers(users)) {
            LOG(2, '+', "    Purge private messages");
            for (jam->SEEKFIRST(1); jam->SEEKFOUND(); jam->SEEKNEXT()) {
                jam->MSGSTARTUP();
                if (jam->ISDELETED() || (mode == 2 && !jam->ISPRIV())) continue;
                const std::string from = STRUPPER(STRSTRIPB(jam->GETFROM(), ' '));
                const std::string to = STRUPPER(STRSTRIPB(jam->GETTO(), ' '));
                const bool known = std::any_of(users.begin(), users.end(), [&](const LiveUser& u) {
                    return from == u.Handle || from == u.Real || to == u.Handle || to == u.Real;
                });
                if (!known)
                    purge(" Unknown user(s) (From:" + jam->GETFROM() + " To:" + jam->GETTO() + ")", 2);
            }
        }
        if (base.MaxAge != 0) {
            LOG(2, '+', "    Purge by age: " + STRI2S(base.MaxAge) + " days");
            const int32_t today = CURDATEJULIAN();
            for (jam->SEEKFIRST(1); jam->SEEKFOUND(); jam->SEEKNEXT()) {
                jam->MSGSTARTUP();
                if (jam->ISDELETED()) continue;
                const DATETIME dt = jam->GETDATETIME();
                int32_t j = 0;
                DATEG2J(dt.Year, dt.Month, dt.Day, j);
                if (today - j > base.MaxAge)
                    purge(" date " + jam->GETDATE() + " days " + STRI2S(today - j), 3);
            }
        }
        if (base.MaxMsgs > 0) {
            int64_t live = liveMessages(*jam);
            LOG(2, '+', "    Purge by max msgs: " + STRI2S(base.MaxMsgs) + " (" + STRI2S(live) +
                            " current)");
            for (jam->SEEKFIRST(1); jam->SEEKFOUND() && live > base.MaxMsgs; jam->SEEKNEXT()) {
                jam->MSGSTARTUP();
                if (jam->ISDELETED()) continue;
                const int64_t before = purged;
                purge("", 3);
                if (purged > before) --live;
            }
        }
        closeBase(jam);
        LOG(2, '+', "    Purged " + STRI2S(purged));
        total += purged;
    });
    finish("Purged |15" + STRI2S(total) + " |07messages");
}

// ===== PackMessageBases ==============================================================

namespace {

// Old to new message numbers: one entry per index record of the source, 0
// for a message not copied.
struct TRenumber {
    uint32_t First = 1;  // the source's BaseMsgNum
    std::vector<uint32_t> New;
    // Link mode: 0 for a message not copied; display mode: the number itself.
    uint32_t Map(uint32_t Old, bool Link) const {
        if (Old >= First && Old - First < New.size() && New[Old - First] != 0) return New[Old - First];
        return Link ? 0 : Old;
    }
    // The messages copied.
    uint32_t Copied() const { return uint32_t(New.size() - std::count(New.begin(), New.end(), 0u)); }
};

// The old files kept beside the base while the new ones are renamed in.
std::string keptName(const std::string& Base, const char* Ext) { return Base + Ext + "-packold"; }

// A swap that died half way leaves some kept files: the old base comes back
// whole (the packed one was only a copy).
void restoreHalfSwap(const std::string& Base) {
    for (const char* ext : BaseExts) {
        const std::string kept = keptName(Base, ext);
        struct stat a {}, b {};
        if (::stat(kept.c_str(), &a) != 0) continue;
        if (::stat((Base + ext).c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
            ::unlink(kept.c_str());
        else
            ::rename(kept.c_str(), (Base + ext).c_str());
        LOG(2, '!', "    Restored " + Base + ext + " of an interrupted pack");
    }
}

// The new files take the base's names one by one while every old file is
// kept under a second name until all four are in.
bool swapIn(const std::string& Temp, const std::string& Base) {
    for (const char* ext : BaseExts) {
        ::unlink(keptName(Base, ext).c_str());
        if (::link((Base + ext).c_str(), keptName(Base, ext).c_str()) != 0) {
            for (const char* e : BaseExts) ::unlink(keptName(Base, e).c_str());
            LOG(1, '!', "    Cannot keep " + Base + ext);
            return false;
        }
    }
    bool ok = true;
    // ".jhr" last: a process that opens the base by its names while the
    // others are renamed still finds the old header file with the old set.
    for (const char* ext : {".jdt", ".jdx", ".jlr", ".jhr"}) {
        const uint8_t code = FILERENAME(Temp + ext, Base + ext);
        if (code != 0) {
            LOG(1, '!', "    Cannot rename " + STRUPPER(ext) + " (" + STRI2S(code) + ")");
            ok = false;
            break;
        }
    }
    if (!ok) {
        restoreHalfSwap(Base);
        return false;
    }
    for (const char* ext : BaseExts) ::unlink(keptName(Base, ext).c_str());
    return true;
}

// The pack streams: the source is read through large buffers in index order
// (which is file order in a base that was never edited) and the new files
// are written sequentially, so memory stays at these buffers and 4 bytes a
// message for the renumbering, whatever the size of the base.
constexpr int32_t PackReadBufSize = 1 << 16;  // small: an edited base is read out of order
constexpr int32_t PackWriteBufSize = 1 << 20;
// More subfield bytes than this is no message but damage (and must fit the
// read buffer).
constexpr uint32_t PackSubfieldMax = PackReadBufSize;

// Visit(head, offset of its data) for each subfield head in Subs, while it
// returns true; the offset where the walk stopped.
template <typename Fn>
uint64_t walkSubfields(const std::string& Subs, Fn Visit) {
    uint64_t at = 0;
    while (at + sizeof(JAMSUBFIELDTYPE) <= Subs.size()) {
        JAMSUBFIELDTYPE head;
        std::memcpy(&head, Subs.data() + at, sizeof head);
        if (!Visit(head, at + sizeof head)) break;
        at += sizeof head + uint64_t(head.DatLen);
    }
    return at;
}

// Whether the subfield bytes hold one of that identifier. The header's CRC
// fields do not tell: some tossers write wrong values there.
bool hasSubfield(const std::string& Subs, uint16_t ID) {
    bool found = false;
    walkSubfields(Subs, [&](const JAMSUBFIELDTYPE& Head, uint64_t) {
        found = Head.LoID == ID;
        return !found;
    });
    return found;
}

// The subfield heads and data exactly fill the bytes given; Strict: and
// every HiID is 0, as the JAM document has it (a message header that
// follows is then never taken for subfields: its signature gives HiID 'M').
// (A walk stopped early ends where a head still fits, short of the end.)
bool subfieldsWhole(const std::string& Subs, bool Strict) {
    return walkSubfields(Subs, [&](const JAMSUBFIELDTYPE& Head, uint64_t) {
               return !Strict || Head.HiID == 0;
           }) == Subs.size();
}

// One new file of the pack, written front to back through a large buffer.
// No sync before the renames, as with every rewrite here: ext4 writes a
// file out before committing its rename over an existing name, and the
// wait for the disk would make a pack several times slower.
class TPackWriter {
public:
    bool Create(const std::string& Name) {
        // Made anew rather than emptied when it can be: ext4 writes a file
        // that was truncated to nothing out to the disk when it is closed.
        F.Assign(Name);
        bool created = false;
        Ok = IOOPENCREATE(F, 1, fmRWDenyNone, created) && (created || IOREWRITE(F, 1, fmRWDenyNone));
        return Ok;
    }
    void Put(const void* Data, std::size_t Size) {
        if (Used + Size > Buf.size()) Flush();
        if (Size > Buf.size()) {
            Write(static_cast<const char*>(Data), Size);
            return;
        }
        std::memcpy(Buf.data() + Used, Data, Size);
        Used += Size;
    }
    int64_t Pos() const { return Written + int64_t(Used); }
    // Written and closed.
    bool Finish() {
        if (!F.IsOpen()) return false;
        Flush();
        Ok = F.Close() == IO_OK && Ok;
        return Ok;
    }

private:
    void Flush() {
        Write(Buf.data(), Used);
        Used = 0;
    }
    void Write(const char* Data, std::size_t Size) {
        int32_t done = 0;
        if (!Ok || Size == 0) return;
        Ok = IOBLOCKWRITE(F, Data, int32_t(Size), done) && std::size_t(done) == Size;
        Written += int64_t(Size);
    }

    TBinFile F;
    std::vector<char> Buf = std::vector<char>(std::size_t(PackWriteBufSize));
    std::size_t Used = 0;
    int64_t Written = 0;
    bool Ok = false;
};

// The source base as the pack reads it.
struct TPackSource {
    TFileBuffer Jhr{PackReadBufSize}, Jdt{PackReadBufSize}, Jdx{PackReadBufSize};
    int64_t JhrSize = 0, JdtSize = 0, Records = 0;

    bool Open(const std::string& Base) {
        if (!Jhr.OPENSTREAM(Base + ".jhr", 1, 1, fmRWDenyNone, 0) ||
            !Jdt.OPENSTREAM(Base + ".jdt", 1, 1, fmRWDenyNone, 0) ||
            !Jdx.OPENSTREAM(Base + ".jdx", sizeof(JAMINDEXTYPE), 1, fmRWDenyNone, 0))
            return false;
        JhrSize = Jhr.FILESIZERAW();
        JdtSize = Jdt.FILESIZERAW();
        Records = Jdx.FILESIZERAW() / int64_t(sizeof(JAMINDEXTYPE));
        return JhrSize >= 0 && JdtSize >= 0 && Records >= 0;
    }
    void Close() {
        Jhr.CLOSESTREAM();
        Jdt.CLOSESTREAM();
        Jdx.CLOSESTREAM();
    }
};

enum class TPackRead { Copy, Deleted, Damaged };

// The message whose header is at Offset: its header and subfield bytes, when
// they and its text are in the files whole. Why says what is wrong with a
// damaged one.
TPackRead readMessage(TPackSource& Src, uint32_t Offset, JAMHEADERTYPE& Hdr, std::string& Subs,
                      std::string& Why) {
    if (int64_t(Offset) + int64_t(sizeof Hdr) > Src.JhrSize || !Src.Jhr.SEEKRAW(Offset) ||
        Src.Jhr.READBLOCK(&Hdr, sizeof Hdr) != int32_t(sizeof Hdr)) {
        Why = "header past the end of .JHR";
        return TPackRead::Damaged;
    }
    if (std::memcmp(Hdr.Signature, "JAM", 4) != 0) {
        Why = "no header at " + STRI2S(Offset);
        return TPackRead::Damaged;
    }
    if (Hdr.Attribute & JAM_DELETED) return TPackRead::Deleted;
    // jamnntpd's POST gives the last header of a base a SubfieldLen past
    // the end of the file, its subfields whole up to there: those are kept,
    // with their true length.
    const int64_t there = Src.JhrSize - int64_t(Offset) - int64_t(sizeof Hdr);
    const bool pastEnd = int64_t(Hdr.SubfieldLen) > there;
    const int64_t length = pastEnd ? there : int64_t(Hdr.SubfieldLen);
    if (length > int64_t(PackSubfieldMax)) {
        Why = "subfield length " + STRI2S(Hdr.SubfieldLen) + " too long";
        return TPackRead::Damaged;
    }
    Subs.resize(std::size_t(length));
    if (!Subs.empty() && Src.Jhr.READBLOCK(Subs.data(), int32_t(Subs.size())) != int32_t(Subs.size())) {
        Why = "subfields unreadable";
        return TPackRead::Damaged;
    }
    if (!subfieldsWhole(Subs, pastEnd)) {
        Why = pastEnd ? "subfield length " + STRI2S(Hdr.SubfieldLen) + " past its bytes"
                      : "subfields do not add up to their length";
        return TPackRead::Damaged;
    }
    if (int64_t(Hdr.TxtOffset) + int64_t(Hdr.TxtLen) > Src.JdtSize) {
        Why = "text past the end of .JDT";
        return TPackRead::Damaged;
    }
    return TPackRead::Copy;
}

// Pass one: which records are copied, and their new numbers. A damaged
// message is logged here, once.
bool planCopy(TPackSource& Src, uint32_t First, TRenumber& Map) {
    Map.First = First;
    Map.New.assign(std::size_t(Src.Records), 0);
    JAMHEADERTYPE h;
    std::string subs, why;
    uint32_t next = 1;
    if (!Src.Jdx.SEEKRECORD(0)) return false;
    for (int64_t i = 0; i < Src.Records; ++i) {
        JAMINDEXTYPE rec;
        if (!Src.Jdx.READRECORD(&rec)) return false;
        if (rec.HdrOffset == 0xFFFFFFFFu) continue;
        const TPackRead r = readMessage(Src, rec.HdrOffset, h, subs, why);
        if (r == TPackRead::Damaged)
            LOG(1, '!', "    Left out damaged message #" + STRI2S(int64_t(First) + i) + ": " + why);
        if (r == TPackRead::Copy) Map.New[std::size_t(i)] = next++;
    }
    return true;
}

// The new base's files.
struct TPackTarget {
    TPackWriter Jhr, Jdt, Jdx;
    bool Create(const std::string& Temp) {
        return Jhr.Create(Temp + ".jhr") && Jdt.Create(Temp + ".jdt") && Jdx.Create(Temp + ".jdx");
    }
    bool Finish() {
        const bool a = Jhr.Finish(), b = Jdt.Finish(), c = Jdx.Finish();
        return a && b && c;
    }
};

// Copies the text of a message in pieces of the buffer's size.
bool copyText(TPackSource& Src, TPackTarget& Dst, const JAMHEADERTYPE& Hdr, std::vector<char>& Piece) {
    if (Hdr.TxtLen == 0) return true;
    if (!Src.Jdt.SEEKRAW(Hdr.TxtOffset)) return false;
    for (uint32_t left = Hdr.TxtLen; left > 0;) {
        const int32_t want = int32_t(std::min<uint32_t>(left, uint32_t(Piece.size())));
        if (Src.Jdt.READBLOCK(Piece.data(), want) != want) return false;
        Dst.Jdt.Put(Piece.data(), std::size_t(want));
        left -= uint32_t(want);
    }
    return true;
}

// Pass two: every planned message into the new files, numbers and reply
// links mapped; the new base header last, at the front of ".jhr".
bool copyMessages(TPackSource& Src, TPackTarget& Dst, const JAMBASETYPE& SrcHeader,
                  const TRenumber& Map, const RECMESSAGEBASE& Base) {
    const uint32_t kind = Base.NetType == 0 ? JAM_TYPELOCAL : Base.NetType == 3 ? JAM_TYPENET : JAM_TYPEECHO;
    RECECHOMAILADDR aka{};
    if (Base.NetAddr >= 1 && Base.NetAddr <= 50) aka = BBSCFG.NetAddress[Base.NetAddr - 1];
    JAMBASETYPE header = SrcHeader;
    header.BaseMsgNum = 1;
    header.ActiveMsgs = Map.Copied();
    ++header.ModCounter;
    Dst.Jhr.Put(&header, sizeof header);
    std::vector<char> piece(static_cast<std::size_t>(PackReadBufSize));
    JAMHEADERTYPE h;
    std::string subs, why;
    if (!Src.Jdx.SEEKRECORD(0)) return false;
    for (int64_t i = 0; i < Src.Records; ++i) {
        JAMINDEXTYPE rec;
        if (!Src.Jdx.READRECORD(&rec)) return false;
        const uint32_t number = Map.New[std::size_t(i)];
        if (number == 0) continue;
        // Read again as planned: under the lock nothing has changed.
        if (readMessage(Src, rec.HdrOffset, h, subs, why) != TPackRead::Copy) return false;
        h.Attribute = (h.Attribute & ~(JAM_TYPELOCAL | JAM_TYPEECHO | JAM_TYPENET)) | kind;
        if (!hasSubfield(subs, MSGID)) {
            // Every copied message can be replied to and linked.
            RECECHOMAILADDR orig{};
            walkSubfields(subs, [&](const JAMSUBFIELDTYPE& Head, uint64_t Data) {
                if (Head.LoID == OADDRESS)
                    STR2ADDR(subs.substr(Data, std::min<uint32_t>(Head.DatLen, 128)), orig);
                return true;
            });
            if (orig.Zone == 0) orig = aka;
            if (!KUTIL.MsgID) KUTIL.MsgID = std::make_unique<TMSGID>(999);
            const std::string id = ADDR2STR(orig, true) + " " + KUTIL.MsgID->GETID();
            if (subs.size() + sizeof(JAMSUBFIELDTYPE) + id.size() < std::size_t(JamSubfieldMax)) {
                JAMSUBFIELDTYPE head{MSGID, 0, uint32_t(id.size())};
                subs.append(reinterpret_cast<const char*>(&head), sizeof head);
                subs += id;
                h.MSGIDcrc = JAMSTRCRC(id);
                LOG(3, '!', "    Generated MSGID for " + STRI2S(number));
            }
        }
        h.SubfieldLen = uint32_t(subs.size());
        h.MessageNumber = number;
        h.ReplyTo = h.ReplyTo ? Map.Map(h.ReplyTo, true) : 0;
        h.Reply1st = h.Reply1st ? Map.Map(h.Reply1st, true) : 0;
        h.ReplyNext = h.ReplyNext ? Map.Map(h.ReplyNext, true) : 0;
        const JAMINDEXTYPE out{rec.ToCRC, uint32_t(Dst.Jhr.Pos())};
        const uint32_t textAt = uint32_t(Dst.Jdt.Pos());
        if (!copyText(Src, Dst, h, piece)) return false;
        h.TxtOffset = textAt;
        Dst.Jhr.Put(&h, sizeof h);
        Dst.Jhr.Put(subs.data(), subs.size());
        Dst.Jdx.Put(&out, sizeof out);
        if (number % 500 == 0) TOUCHBUSYFILE();
        if (Dst.Jhr.Pos() > int64_t(UINT32_MAX) || Dst.Jdt.Pos() > int64_t(UINT32_MAX)) return false;
    }
    return true;
}

// Every record of the source's last-read file, both numbers remapped.
bool remapLastRead(const std::string& Source, const std::string& Target, const TRenumber& Map,
                   uint32_t High, const std::vector<int32_t>& LiveIds) {
    TFileBuffer in(PackReadBufSize);
    TPackWriter out;
    if (!in.OPENSTREAM(Source + ".jlr", sizeof(JAMLASTTYPE), 1, fmRWDenyNone, 0))
        return IOCODE == IO_FILENOTFOUND;  // none: nothing to carry
    if (!out.Create(Target + ".jlr")) return false;
    JAMLASTTYPE r;
    while (in.READRECORD(&r)) {
        const uint32_t old = std::min(r.HighReadMsg, High);
        if (std::find(LiveIds.begin(), LiveIds.end(), int32_t(r.UserID)) != LiveIds.end())
            LOG(3, '!', "Set last read: User=" + STRI2S(int32_t(r.UserID)) + " Old=" + STRI2S(old) +
                            " New=" + STRI2S(Map.Map(old, false)));
        r.LastReadMsg = Map.Map(std::min(r.LastReadMsg, High), true);
        r.HighReadMsg = Map.Map(old, true);
        out.Put(&r, sizeof r);
    }
    in.CLOSESTREAM();
    return out.Finish();
}

// One base; the number of messages removed, -1 when it was left as it was.
int64_t packBase(const RECMESSAGEBASE& Base) {
    const std::string base = basePath(Base);
    restoreHalfSwap(base);
    for (const char* ext : BaseExts)
        if (!FILEEXIST(base + ext)) return -1;
    TMSGBASEJAM* src = openBase(base, "msgbuf.old");
    if (!src) return -1;
    // Held through the copy and the swap: no message lands in the old base
    // after it was copied, and writers that wait for it find the new files.
    if (!src->LOCKMSGBASE()) {
        LOG(1, '!', "    Base is locked, left for the next run");
        closeBase(src);
        return -1;
    }
    const std::string temp = Base.Path.str() + "$packtemp$";
    for (const char* ext : BaseExts) FILEERASE(temp + ext);
    TPackSource in;
    TPackTarget out;
    TRenumber map;
    // The locked object holds the files the names point to; opened by name
    // again under the lock, these are the same.
    bool ok = in.Open(base) && planCopy(in, src->BaseHeader.BaseMsgNum, map) && out.Create(temp) &&
              copyMessages(in, out, src->BaseHeader, map, Base);
    ok = out.Finish() && ok;
    in.Close();
    std::vector<LiveUser> users;
    std::vector<int32_t> ids;
    loadUsers(users, &ids);
    const uint32_t high = uint32_t(std::max<int64_t>(src->GETHIGHMSGNUM(), 0));
    ok = ok && remapLastRead(base, temp, map, high, ids);
    // The new ".jhr" is locked through the swap as well: a writer that opens
    // the base by its new names waits until all four are in.
    TMSGBASEJAM* dst = ok ? openBase(temp, "msgbuf.new") : nullptr;
    ok = dst && dst->LOCKMSGBASE();
    ok = ok && swapIn(temp, base);
    if (ok) {
        // The export high-water mark follows its message.
        TBinFile xlr(base + ".xlr");
        uint32_t mark = 0;
        int32_t got = 0;
        if (IORESET(xlr, 1, fmRWDenyNone) && IOBLOCKREAD(xlr, &mark, 4, got) && got == 4) {
            mark = map.Map(mark, true);
            IOSEEK(xlr, 0);
            IOBLOCKWRITE(xlr, &mark, 4, got);
        }
    }
    if (dst) {
        dst->UNLOCKMSGBASE();
        closeBase(dst);
    }
    // The lock is on the old header file, which is gone once the new one is
    // in: release it only now.
    src->UNLOCKMSGBASE();
    closeBase(src);
    if (!ok) {
        for (const char* ext : BaseExts) FILEERASE(temp + ext);
        LOG(1, '!', "    Pack failed, base left as it was");
        return -1;
    }
    return in.Records - map.Copied();
}

}  // namespace

void PackMessageBases() {
    const std::string section = "PackMessageBases";
    PROCESSNAME("Packing Message Bases", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    int64_t removed = 0, bases = 0;
    eachBase([&](const RECMESSAGEBASE& base) {
        ++bases;
        PROCESSRESULT(base.Name.str(), 0);
        const int64_t n = packBase(base);
        if (n < 0) return;
        removed += n;
        LOG(2, '+', "    Removed " + STRI2S(n) + " msgs");
    });
    finish("Removed |15" + STRI2S(removed) + " |07msgs in |15" + STRI2S(bases) + " |07bases");
}

// ===== PostTextFiles ===================================================================

void PostTextFiles() {
    const std::string section = "PostTextFiles";
    PROCESSNAME("Post Messages", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    int64_t posted = 0;
    const int64_t files = KUTIL.INI->READINTEGER(section, "totalfiles", 0);
    for (int64_t n = 1; n <= files; ++n) {
        BARUPDATE(n, files);
        const std::string key = "file" + STRI2S(n);
        const std::string name = KUTIL.INI->READSTRING(section, key + "_name", "");
        const int64_t idx = KUTIL.INI->READINTEGER(section, key + "_baseidx", -1);
        const std::string from = KUTIL.INI->READSTRING(section, key + "_from", "");
        const std::string to = KUTIL.INI->READSTRING(section, key + "_to", "");
        const std::string subj = KUTIL.INI->READSTRING(section, key + "_subj", "");
        const bool del = KUTIL.INI->READBOOLEAN(section, key + "_delfile", false);
        const std::string addrText = KUTIL.INI->READSTRING(section, key + "_addr", "0:0/0");
        const std::string file = name.empty() ? "" : KUTILPATH(KUTIL.StartPath, name);
        if (file.empty() || !FILEEXIST(file)) {
            LOG(2, '!', "   File " + name + " not found");
            continue;
        }
        RECMESSAGEBASE base{};
        if (idx == -1 || GETMBASEBYINDEX(int32_t(idx), base) < 0) {
            LOG(2, '!', "   Invalid BaseIdx: " + STRI2S(idx));
            continue;
        }
        if (from.empty() || to.empty()) {
            LOG(2, '!', "   Invalid From to To: " + from + "/" + to);
            continue;
        }
        std::vector<std::string> lines;
        READTEXTLINES(file, lines);
        if (lines.size() > 10000) lines.resize(10000);
        for (std::string& l : lines) l = l.substr(0, 79);
        RECECHOMAILADDR dest{};
        STR2ADDR(addrText, dest);
        // Room for the empty line, tear and Origin lines a networked base gets.
        const std::size_t size = base.NetType != 0 ? 997 : 1000;
        const std::size_t parts = lines.size() / size + (lines.size() % size ? 1 : 0);
        bool all = true;
        for (std::size_t k = 0; k < std::max<std::size_t>(parts, 1); ++k) {
            const std::vector<std::string> part(
                lines.begin() + std::ptrdiff_t(std::min(lines.size(), k * size)),
                lines.begin() + std::ptrdiff_t(std::min(lines.size(), (k + 1) * size)));
            const std::string subject =
                parts > 1 ? subj + " (" + STRI2S(int64_t(k + 1)) + "/" + STRI2S(int64_t(parts)) + ")" : subj;
            if (!SAVEMESSAGE(base, part, dest, subject, to, from)) {
                LOG(2, '!', "   Error posting");
                all = false;
                break;
            }
            LOG(1, '+', "   Post: " + STRI2S(idx) + " Subj: " + subject);
            ++posted;
        }
        // Erased only once every part is in: a failed post keeps the text.
        if (del && all) FILEERASE(file);
    }
    finish("|07Posted |15" + STRI2S(posted) + " |07Msgs");
}

// ===== LinkMessages ======================================================================

namespace {

struct LinkItem {
    uint32_t Offset = 0xFFFFFFFFu;
    uint32_t MsgIdCrc = 0xFFFFFFFFu, ReplyCrc = 0xFFFFFFFFu;
    uint32_t NewTo = 0, NewFirst = 0, NewNext = 0;
    uint32_t OldTo = 0, OldFirst = 0, OldNext = 0;
};

constexpr uint32_t NoCrc = 0xFFFFFFFFu;

// The MSGID and REPLY checksums from the subfields themselves, when there:
// crashmail writes wrong values into the header's two CRC fields, and a
// link built on them joins messages that do not belong together. The file
// is positioned just after the header.
void idCrcs(TBinFile& Hdr, LinkItem& It, uint32_t SubfieldLen) {
    const int32_t want = int32_t(std::min<uint32_t>(SubfieldLen, 65536));
    std::string sub(std::size_t(want), '\0');
    int32_t got = 0;
    if (want == 0 || !IOBLOCKREAD(Hdr, sub.data(), want, got)) return;
    std::size_t at = 0;
    while (at + sizeof(JAMSUBFIELDTYPE) <= std::size_t(got)) {
        JAMSUBFIELDTYPE head;
        std::memcpy(&head, sub.data() + at, sizeof head);
        const std::size_t data = at + sizeof head;
        if (data + head.DatLen > std::size_t(got)) break;
        const std::string text = STRSTRIPB(sub.substr(data, head.DatLen), ' ');
        if (head.LoID == MSGID && !text.empty()) It.MsgIdCrc = JAMSTRCRC(text);
        if (head.LoID == REPLYID && !text.empty()) It.ReplyCrc = JAMSTRCRC(text);
        at = data + head.DatLen;
    }
}

int64_t linkBase(const RECMESSAGEBASE& Base) {
    const std::string path = basePath(Base);
    TMSGBASEJAM* jam = openBase(path, "msgbuf.tmp");
    if (!jam) return 0;
    // Headers are rewritten under the base lock, as every other writer's.
    if (!jam->LOCKMSGBASE()) {
        closeBase(jam);
        return 0;
    }
    int64_t linked = 0;
    TBinFile hdr(path + ".jhr"), idx(path + ".jdx");
    std::vector<LinkItem> items;
    uint8_t head[1024]{};
    int32_t got = 0;
    const bool opened = IORESET(hdr, 1, fmRWDenyNone) && IORESET(idx, sizeof(JAMINDEXTYPE), fmRWDenyNone);
    if (opened && IOBLOCKREAD(hdr, head, 1024, got) && got >= 24 && (head[0] == 'J' || head[1] == 'A')) {
        uint32_t first;
        std::memcpy(&first, head + 20, 4);
        const int64_t entries = idx.FileSize();
        if (entries >= 1 && entries <= 2000000) {
            std::vector<JAMINDEXTYPE> index(static_cast<std::size_t>(entries));
            int32_t n = 0;
            IOSEEK(idx, 0);
            IOBLOCKREAD(idx, index.data(), int32_t(entries), n);
            items.resize(std::size_t(entries));
            for (int64_t i = 0; i < n; ++i) {
                if (index[i].HdrOffset == NoCrc) continue;
                JAMHEADERTYPE h{};
                int32_t r = 0;
                if (!IOSEEK(hdr, index[i].HdrOffset) || !IOBLOCKREAD(hdr, &h, sizeof h, r) ||
                    r != int32_t(sizeof h) || (h.Attribute & JAM_DELETED))
                    continue;
                LinkItem& it = items[std::size_t(i)];
                it.Offset = index[i].HdrOffset;
                it.MsgIdCrc = h.MSGIDcrc;
                it.ReplyCrc = h.REPLYcrc;
                idCrcs(hdr, it, h.SubfieldLen);
                it.NewTo = it.OldTo = h.ReplyTo;
                it.NewFirst = it.OldFirst = h.Reply1st;
                it.NewNext = it.OldNext = h.ReplyNext;
            }
            const int64_t count = int64_t(items.size());
            auto at = [&](uint32_t Num) -> LinkItem* {
                const int64_t i = int64_t(Num) - int64_t(first);
                return i >= 0 && i < count && items[std::size_t(i)].Offset != NoCrc ? &items[std::size_t(i)]
                                                                                    : nullptr;
            };
            auto link = [&](int64_t R, int64_t P) {
                LinkItem& r = items[std::size_t(R)];
                LinkItem& p = items[std::size_t(P)];
                if (r.NewTo != 0) return;
                const uint32_t rNum = uint32_t(first + R);
                r.NewTo = uint32_t(first + P);
                if (p.NewFirst == 0) {
                    p.NewFirst = rNum;
                    return;
                }
                LinkItem* last = at(p.NewFirst);
                if (!last || p.NewFirst == rNum) return;
                for (int steps = 0; last->NewNext != 0; ++steps) {
                    if (steps >= 1000 || last->NewNext == rNum) return;
                    last = at(last->NewNext);
                    if (!last) return;
                }
                last->NewNext = rNum;
            };
            std::unordered_map<uint32_t, std::vector<int64_t>> byId;
            for (int64_t i = 0; i < count; ++i)
                if (items[std::size_t(i)].Offset != NoCrc && items[std::size_t(i)].MsgIdCrc != NoCrc)
                    byId[items[std::size_t(i)].MsgIdCrc].push_back(i);
            for (int64_t r = 0; r < count; ++r) {
                const LinkItem& it = items[std::size_t(r)];
                if (it.Offset == NoCrc || it.ReplyCrc == NoCrc) continue;
                auto found = byId.find(it.ReplyCrc);
                if (found == byId.end()) continue;
                for (int64_t p : found->second)
                    if (p != r) link(r, p);
            }
            bool named = false;
            for (int64_t i = 0; i < count; ++i) {
                LinkItem& it = items[std::size_t(i)];
                if (it.Offset == NoCrc ||
                    (it.NewTo == it.OldTo && it.NewFirst == it.OldFirst && it.NewNext == it.OldNext))
                    continue;
                if (!named) LOG(2, '+', "  Base: " + Base.Name.str());
                named = true;
                LOG(3, '+', "    Link #" + STRI2S(first + i) + " ReplyTo:" + STRI2S(it.NewTo) +
                                " 1st:" + STRI2S(it.NewFirst) + " Next:" + STRI2S(it.NewNext));
                const uint32_t v[3] = {it.NewTo, it.NewFirst, it.NewNext};
                int32_t w = 0;
                if (IOSEEK(hdr, int64_t(it.Offset) + 24) && IOBLOCKWRITE(hdr, v, 12, w) && w == 12) ++linked;
            }
        }
    }
    hdr.Close();
    idx.Close();
    jam->UNLOCKMSGBASE();
    closeBase(jam);
    return linked;
}

}  // namespace

void LinkMessages() {
    const std::string section = "LinkMessages";
    PROCESSNAME("Linking Messages", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    int64_t linked = 0;
    eachBase([&](const RECMESSAGEBASE& base) {
        if ((base.NetType != 1 && base.NetType != 2) || (base.Flags & (MBPRIVATE | MBPRIVREPLY))) return;
        linked += linkBase(base);
    });
    finish("Linked |15" + STRI2S(linked) + " |07msgs");
}
