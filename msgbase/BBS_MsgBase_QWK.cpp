// QWK and QWKE packet download (menu OD) and reply packet upload (menu OU).
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "msgbase/BBS_MsgBase_QWK.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace fs = std::filesystem;

namespace {

// Packets are built and replies unpacked in folders of their own: the node
// temp folder also holds chat.tmp, the other nodes' messages to this caller.
std::string PacketFolder(const TBBSCore& S) { return S.TempPath + "qwkpack/"; }
std::string ReplyFolder(const TBBSCore& S) { return S.TempPath + "qwkrep/"; }

// Errors stay in ec and are not reported. What an earlier run left is deleted first, because the
// archiver is given "folder + *" and would pack those files too.
void FreshFolder(const std::string& Folder) {
    std::error_code ec;
    fs::remove_all(Folder, ec);
    fs::create_directories(Folder, ec);
}

// A folder that does not exist is no error, so finish in UPLOADREP can call this before
// UnpackReply has made one.
void RemoveFolder(const std::string& Folder) {
    std::error_code ec;
    fs::remove_all(Folder, ec);
}

void WriteText(const std::string& Name, const std::vector<std::string>& Lines) {
    std::ofstream f(Name, std::ios::binary | std::ios::trunc);
    for (const std::string& l : Lines) f << l << "\r\n";
}

// Written by length, since index records and header blocks can hold zero bytes.
std::string Append(std::ofstream& F, const std::string& Bytes) {
    F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return Bytes;
}

// In these bases a name travels with an address: WRITEMSGDAT joins the two with '@' and PostReply
// splits them again. Plain QWK packets leave such bases out.
bool Netmail(const RECMESSAGEBASE& B) { return B.NetType == 3; }

// The archiver type of packets: a .rep name says nothing of its packing.
std::string QwkArchiver() { return BBSCFG.QwkArchive.str().empty() ? "ZIP" : BBSCFG.QwkArchive.str(); }

std::string DateMDY(const DATETIME& D) {
    char b[16];
    // The remainders hold each part to two digits, so 2026 becomes 26 and the eight characters fit
    // the buffer.
    std::snprintf(b, sizeof b, "%02u/%02u/%02u", unsigned(D.Month % 100), unsigned(D.Day % 100),
                  unsigned(D.Year % 100));
    return b;
}

}  // namespace

// ---- Download -----------------------------------------------------------------

int64_t TMsgBase::WRITEMSGDAT(bool Extended, const std::string& Folder) {
    // Adds the new messages of MBase to the packet and returns the number of the last one packed,
    // or the old last-read number when there was none. The last-read pointer is not moved here:
    // DOWNLOADQWK keeps the result and stores it once the caller agrees.
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TMSGBASEJAM* jam = OpenBase(MBase);
    if (!jam) return -1;
    io.OUTFULL(s.GETPROMPT(231));

    const std::string datName = Folder + "messages.dat";
    // Must be asked before the stream below opens, because opening creates the file.
    const bool fresh = !FILEEXIST(datName);
    std::ofstream dat(datName, std::ios::binary | std::ios::app);
    std::ofstream personal(Folder + "personal.ndx", std::ios::binary | std::ios::app);
    std::ofstream ndx;
    if (fresh) {
        Append(dat, QwkProducerBlock());
        QwkBlockNum = 1;
    } else {
        // Everything in messages.dat is a multiple of 128 bytes, so the size gives the next free
        // block: 1280 bytes are blocks 0 to 9, and the next header is block 10.
        QwkBlockNum = FILEBYTESIZE(datName) / QwkBlockSize;
    }

    const uint32_t me = static_cast<uint32_t>(user.ThisUser.PermIdx);
    // Changes only when a message is packed, so messages cut off by a limit below come in the next
    // packet.
    int64_t result = jam->GETLASTREAD(me);
    int32_t packed = 0;
    const uint16_t conf = MBase.Index;
    jam->SEEKFIRST(result + 1);
    while (jam->SEEKFOUND() && !Ending()) {
        // Zero switches off either configured limit. packed starts again for each base, while
        // QwkTotal runs through the whole packet. The third limit holds in any case, because the
        // position in the header has 16 bits.
        if (BBSCFG.QwkMaxBase != 0 && packed >= BBSCFG.QwkMaxBase) break;
        if (BBSCFG.QwkMaxPacket != 0 && QwkTotal >= BBSCFG.QwkMaxPacket) break;
        if (QwkTotal >= QwkMaxPosition) break;
        jam->MSGSTARTUP();
        const bool mine = user.ISTHISUSER(jam->GETTO());
        // mine looks at the addressee alone, so private mail the caller wrote to somebody else is
        // skipped as well. SEEKNEXT has to come before continue, or the loop would stay on this
        // message.
        if ((jam->ISPRIV() || Netmail(MBase)) && !mine) {
            jam->SEEKNEXT();
            continue;
        }

        std::string from = jam->GETFROM().substr(0, 60);
        // Mail for the caller carries the handle, the name that control.dat and toreader.ext also
        // give to the reader.
        std::string to = mine ? user.ThisUser.Handle.str() : jam->GETTO();
        if (Netmail(MBase)) {
            from = jam->GETFROM() + "@" + ADDR2STR(jam->GETORIGADDR(), true);
            to += "@" + ADDR2STR(jam->GETDESTADDR(), true);
        }
        from = from.substr(0, 60);
        to = to.substr(0, 60);
        const std::string subject = jam->GETSUBJ();

        std::string text;
        // The header block has 25 characters for each of these. A value of 25 fits; one of 26 is
        // cut there and given in full here, and an empty line ends the group.
        if (Extended) {
            bool any = false;
            if (from.size() > 25) text += "From: " + from + QwkLineEnd, any = true;
            if (to.size() > 25) text += "To: " + to + QwkLineEnd, any = true;
            if (subject.size() > 25) text += "Subject: " + subject + QwkLineEnd, any = true;
            if (any) text += QwkLineEnd;
        }
        jam->MSGTXTSTARTUP();
        while (!jam->EOM()) {
            const std::string line = jam->GETNEXTLINE();
            // Lines that start with byte 1 are kludges, control data for mail software, and stay
            // out of the text.
            if (!line.empty() && line[0] == '\x01') continue;
            text += line + QwkLineEnd;
        }
        // Six digits of block count: a longer text is cut to fit.
        const int64_t maxText = (QwkMaxMsgBlocks - 1) * QwkBlockSize;
        // The limit is 999998 text blocks, or 127999744 bytes; the header block makes it 999999.
        if (static_cast<int64_t>(text.size()) > maxText) text.resize(static_cast<std::size_t>(maxText));
        // Counted from the final text, the same string QwkTextBlocks pads below. Changing text
        // after this point would put the block numbers of later messages out of step.
        const int64_t blocks = QwkBlocks(static_cast<int64_t>(text.size()));
        // The index holds block numbers below 2^24: the packet ends there.
        if (QwkBlockNum + blocks > QwkMaxBlocks) break;

        // No test below drops the message any more, so the counters and result move together with
        // what is written.
        ++packed;
        ++QwkTotal;
        result = jam->GETMSGNUM();

        TQwkHeader h;
        h.Status = QwkStatus(jam->ISPRIV(), jam->ISRCVD());
        h.Number = jam->GETMSGNUM();
        h.Written = jam->GETDATETIME();
        h.To = to;
        h.From = from;
        h.Subject = subject;
        h.ReplyTo = jam->GETREPLYTO();
        h.Blocks = blocks;
        h.Conference = conf;
        h.Position = QwkTotal;
        // Opened with the first packed message, so a base with nothing new gets no index file.
        if (packed == 1) ndx.open(Folder + QwkNdxName(conf), std::ios::binary | std::ios::trunc);
        Append(dat, QwkHeaderBlock(h));
        // The record takes QwkBlockNum before it is raised, because it points to the header block.
        // Its fifth byte is only the low byte of the conference, 44 for conference 300; the header
        // block holds both bytes.
        const std::array<uint8_t, 4> msb = LONG2MSB(static_cast<uint32_t>(QwkBlockNum));
        std::string rec(reinterpret_cast<const char*>(msb.data()), 4);
        rec += static_cast<char>(conf & 0xFF);
        QwkBlockNum += blocks;
        // personal.ndx is shared by the bases of the packet, hence opened for appending, and
        // repeats the index records of mail addressed to the caller.
        if (mine) Append(personal, rec);
        Append(ndx, rec);
        Append(dat, QwkTextBlocks(text));
        jam->SEEKNEXT();
    }
    // Closing writes out the buffer; the next base works out its first block from the file size.
    dat.close();
    personal.close();
    if (ndx.is_open()) ndx.close();

    io.PromptInfo[1] = STRI2S(conf);
    io.PromptInfo[2] = MBase.Name.str();
    io.PromptInfo[3] = MBase.QwkName.str();
    io.PromptInfo[4] = STRI2S(jam->NUMBEROFMSGS());
    io.PromptInfo[5] = STRI2S(packed);
    jam->CLOSEMSGBASE();
    jam->DONE();
    io.OUTBS(io.Term && io.Term->Console ? io.Term->Console->CursorX - 1 : 0, true);
    io.OUTFULLLN(s.GETPROMPT(232));
    return result;
}

// Runs after the message loop, because QwkTotal and QwkConf are final only then. The eleventh line
// is the highest position in the base list that follows, counted from 0: five bases give 4.
void TMsgBase::WRITECONTROLDAT(bool Extended, const std::string& Folder) {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    const DATETIME now = CURDATEDT();
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u", unsigned(now.Hour % 100), unsigned(now.Min % 100));
    std::vector<std::string> lines = {BBSCFG.BBSName.str(), "", "", BBSCFG.SysopName.str(),
                                      "0," + BBSCFG.QwkBBSID.str(), DateMDY(now) + "," + time,
                                      user.ThisUser.Handle.str(), "", "0", STRI2S(QwkTotal),
                                      STRI2S(int32_t(QwkConf) - 1)};
    RECMESSAGEBASE b{};
    for (int32_t n = 0; GETMBASEBYNUM(n, b); ++n) {
        // These tests match the ones before ++QwkConf in DOWNLOADQWK and have to change together
        // with them, or the number above no longer fits the list.
        if (Netmail(b) && !Extended) continue;
        if (!user.ACCESS(b.ReadACS.str())) continue;
        lines.push_back(STRI2S(b.Index));
        std::string name = STRSTRIPMCI(b.Name.str());
        // Extended packets carry the full name without its MCI codes. Plain ones take the
        // configured short name, or the first 13 characters when there is none.
        if (!Extended) name = b.QwkName.str().empty() ? name.substr(0, 13) : b.QwkName.str();
        lines.push_back(name);
    }
    // Names without a path, as DOWNLOADQWK copies the files into the packet under these names.
    lines.push_back(JUSTFILE(BBSCFG.QwkWelcome.str()));
    lines.push_back(JUSTFILE(BBSCFG.QwkNews.str()));
    lines.push_back(JUSTFILE(BBSCFG.QwkGoodbye.str()));
    WriteText(Folder + "control.dat", lines);
}

// UPLOADREP knows control messages by the CONTROLNAME given here and takes the two CONTROLTYPE
// words as subjects, so a change here needs the same change there.
void TMsgBase::WRITEDOORID(const std::string& Folder) {
    WriteText(Folder + "door.id",
              {"DOOR = Kelvox BBS", "VERSION = 1.12 A48", "SYSTEM = Kelvox BBS 1.12 A48",
               "CONTROLNAME = KELVOXQWK", "CONTROLTYPE = ADD", "CONTROLTYPE = DROP",
               "MIXEDCASE = YES"});
}

// Writes one AREA line for each readable base. A public base of NetType 0 without real names, open
// to the caller's posts and with QwkScan 2, gives the flags "aOHLF".
void TMsgBase::WRITETOREADEREXT(const std::string& Folder) {
    TBBSUser& user = *Owner->User;
    std::vector<std::string> lines = {"ALIAS " + user.ThisUser.Handle.str()};
    RECMESSAGEBASE b{};
    for (int32_t n = 0; GETMBASEBYNUM(n, b); ++n) {
        if (!user.ACCESS(b.ReadACS.str())) continue;
        std::string flags = ((b.Flags & MBPRIVATE) || Netmail(b)) ? "pP" : "aO";
        if (!(b.Flags & MBREALNAMES)) flags += "H";
        if (!user.ACCESS(b.PostACS.str())) flags += "BRZ";
        static const char Kinds[] = "LEUN";
        flags += Kinds[b.NetType & 3];
        GETMESSAGESCAN(user.ThisUser.PermIdx, b, MScan);
        if (MScan.QwkScan == 2) flags += "F";
        lines.push_back("AREA " + STRI2S(b.Index) + " " + flags);
    }
    WriteText(Folder + "toreader.ext", lines);
}

// The order matters: messages are collected first, then come the control files that need the
// totals, then packing and sending. The last-read pointers move at the very end, after a yes from
// the caller. A failed transfer or a no leaves them alone, so the same messages are offered again.
void TMsgBase::DOWNLOADQWK(bool Extended, const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    const std::string folder = PacketFolder(s);
    FreshFolder(folder);
    if (user.ThisUser.QwkFiles) {
        if (s.FileBase && s.FileBase->EXPORTFILELIST(true, false))
            FILEMOVE(s.TempPath + "newfiles.txt", folder + "newfiles.txt");
    }

    // WRITEMSGDAT works on the member MBase, so the loop overwrites the caller's current base. No
    // return lies between here and the restoring lines at the end; a new one would have to restore
    // all three values.
    const RECMESSAGEBASE savedBase = MBase;
    const int32_t savedNum = MBaseNum;
    const uint8_t savedOverride = user.IgnoreGroup;
    if (STRUPPER(Options).find("/ALLGROUP") != std::string::npos) user.IgnoreGroup = 1;

    // The fields are written one by one as six bytes, since writing the struct whole could put
    // padding between them into qlr.dat.
    struct TQlr {
        uint16_t Rec;
        int32_t Last;
    };
    std::vector<TQlr> qlr;
    io.OUTFULLLN(s.GETPROMPT(230));
    QwkTotal = 0;
    QwkConf = 0;
    RECMESSAGEBASE b{};
    for (int32_t n = 0; GETMBASEBYNUM(n, b) && !Ending(); ++n) {
        if (Netmail(b) && !Extended) continue;
        if (!user.ACCESS(b.ReadACS.str())) continue;
        // Counted before the scan test: bases the caller does not scan are still listed in
        // control.dat.
        ++QwkConf;
        MBase = b;
        MBaseNum = n;
        GETMESSAGESCAN(user.ThisUser.PermIdx, b, MScan);
        if (MScan.QwkScan == 0) continue;
        const int64_t last = WRITEMSGDAT(Extended, folder);
        // A base that could not be opened returned -1 and gets no entry, so its pointer is not
        // touched later.
        if (last >= 0) qlr.push_back({static_cast<uint16_t>(n + 1), static_cast<int32_t>(last)});
    }
    {
        std::ofstream f(folder + "qlr.dat", std::ios::binary | std::ios::trunc);
        for (const TQlr& q : qlr) {
            f.write(reinterpret_cast<const char*>(&q.Rec), 2);
            f.write(reinterpret_cast<const char*>(&q.Last), 4);
        }
    }
    WRITECONTROLDAT(Extended, folder);
    WRITEDOORID(folder);
    if (Extended) WRITETOREADEREXT(folder);

    // Without messages nothing is packed or sent, although the folder already holds the control
    // files; it is removed at the end.
    if (QwkTotal == 0) {
        io.OUTFULLLN(s.GETPROMPT(228));
    } else {
        io.PromptInfo[1] = STRI2S(QwkTotal);
        io.PromptInfo[2] = STRI2S(QwkConf);
        io.OUTFULLLN(s.GETPROMPT(233));
        io.OUTFULLLN(s.GETPROMPT(234));
        // The packet id as configured, case kept: readers show the name.
        const std::string packet = BBSCFG.QwkBBSID.str() + ".qwk";
        io.PromptInfo[1] = packet;
        for (const std::string& f : {BBSCFG.QwkWelcome.str(), BBSCFG.QwkNews.str(),
                                     BBSCFG.QwkGoodbye.str()})
            if (!f.empty() && FILEEXIST(f)) FILECOPY(f, folder + JUSTFILE(f), true);

        std::string result;
        bool ready = false;
        const std::string arcType = QwkArchiver();
        if (s.LocalMode) {
            const std::string target = DIRSLASH(BBSCFG.QwkLocalPath.str()) + packet;
            DIRCREATE(BBSCFG.QwkLocalPath.str());
            // An old packet left here would pass the FILEEXIST test below even if packing failed.
            FILEERASE(target);
            EXECUTEARCHIVE(result, folder, target, arcType, folder + "*", 1);
            // The question below is asked only for a packet that is there.
            ready = FILEEXIST(target);
            if (ready) io.OUTFULLLN(s.GETPROMPT(235));
        } else {
            const std::string target = s.TempPath + packet;
            FILEERASE(target);
            EXECUTEARCHIVE(result, folder, target, arcType, folder + "*", 1);
            // The question needs a successful SENDFILE as well. The temporary packet is erased
            // either way.
            ready = FILEEXIST(target) && s.FileBase && s.FileBase->SENDFILE(target);
            FILEERASE(target);
        }
        if (ready && io.GETYN(s.GETPROMPT(236), true)) {
            for (const TQlr& q : qlr) {
                RECMESSAGEBASE base{};
                // qlr.dat counts from 1, the base list from 0.
                if (!GETMBASEBYNUM(int32_t(q.Rec) - 1, base)) continue;
                // WRITEMSGDAT closed each base, so it is opened again; one that does not open
                // keeps its old pointer.
                TMSGBASEJAM* jam = OpenBase(base);
                if (!jam) continue;
                jam->SETLASTREAD(static_cast<uint32_t>(user.ThisUser.PermIdx),
                                 user.ThisUser.Handle.str(), q.Last);
                jam->CLOSEMSGBASE();
                jam->DONE();
            }
        }
    }
    // Put back only after control.dat and toreader.ext are written, so that all passes over the
    // bases run under the same setting.
    user.IgnoreGroup = savedOverride;
    MBase = savedBase;
    MBaseNum = savedNum;
    RemoveFolder(folder);
}

// ---- Reply upload -------------------------------------------------------------

void TMsgBase::QWKCONTROL(uint16_t Conference, bool Add) {
    TBBSUser& user = *Owner->User;
    RECMESSAGEBASE b{};
    // An unknown conference is ignored and counted in neither total.
    if (GETMBASEBYINDEX(Conference, b) < 0) return;
    GETMESSAGESCAN(user.ThisUser.PermIdx, b, MScan);
    MScan.QwkScan = Add ? 1 : 0;
    MScan.UserIdx = user.ThisUser.PermIdx;
    if (Add) ++QwkAdded;
    else ++QwkDropped;
    PUTMESSAGESCAN(user.ThisUser.PermIdx, b, MScan);
}

// False with Refused set means the unpack limit stopped the archive, and UPLOADREP then ends
// without a prompt of its own. False without it, as for a member with a path in its name, leads to
// prompt 238, the same as a missing packet.
bool TMsgBase::UnpackReply(const std::string& Archive, const std::string& Folder, bool& Refused) {
    Refused = false;
    // The caller's archive: every member must be a plain name, and only
    // regular files directly in the fresh folder are used afterwards.
    std::vector<TFileBaseLink::TArchiveMember> members;
    if (!Owner || !Owner->FileBase || !Owner->FileBase->ARCHIVEMEMBERS(Archive, members))
        return false;
    for (const auto& m : members)
        if (m.Directory || !ISPLAINFILENAME(m.Name)) return false;
    // A small packet may hold gigabytes of zeros: it is not unpacked whole.
    if (!Owner->FileBase->UNPACKALLOWED(Archive, "*", CallerUnpackLimit, false)) {
        Refused = true;
        return false;
    }
    FreshFolder(Folder);
    std::string result;
    EXECUTEARCHIVE(result, Folder, Archive, QwkArchiver(), "*", 2);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder, ec)) {
        struct stat st{};
        // lstat looks at the entry itself; stat would follow a symbolic link and report its
        // target. One entry of another kind refuses the whole packet.
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    return true;
}

bool TMsgBase::PostReply(TMSGBASEJAM* Jam, const RECMESSAGEBASE& Base, std::string To,
                         std::string Subject, int64_t ReplyTo,
                         const std::vector<std::string>& Lines) {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    // NetAddr counts from 1 and the table from 0, so 3 takes entry 2. A value outside 1 to 50
    // takes the first entry.
    RECECHOMAILADDR own = BBSCFG.NetAddress[Base.NetAddr >= 1 && Base.NetAddr <= 50 ? Base.NetAddr - 1 : 0];
    RECECHOMAILADDR dest{};
    if (Netmail(Base)) {
        // The text before the first '@' is the name and the rest the address. Without a readable
        // address with a zone the reply is refused before anything is written.
        const std::size_t at = To.find('@');
        if (at == std::string::npos || !STR2ADDR(To.substr(at + 1), dest) || dest.Zone == 0) {
            s.LOG(1, ".REP netmail missing valid address");
            return false;
        }
        To = To.substr(0, at).substr(0, 50);
        own = GETMATCHEDADDRESS(own, dest);
    }
    // Only a message that is there and older than the new one can be
    // answered: a reply-to from the packet may name anything.
    const int64_t high = Jam->GETHIGHMSGNUM();
    if (ReplyTo > 0) {
        Jam->SEEKFIRST(ReplyTo);
        bool there = ReplyTo <= high && Jam->SEEKFOUND();
        // A seek to a missing number may stop at a later message, which the download loop relies
        // on when it seeks result + 1. The number in the header therefore decides: with message 50
        // gone, a reply to 50 is still posted, but without the link.
        if (there) {
            Jam->GETHEADER();
            there = Jam->GETMSGNUM() == ReplyTo;
        }
        if (!there) ReplyTo = 0;
    } else {
        ReplyTo = 0;
    }

    // The setters follow this call so that the packet's values stand over whatever it puts in the
    // same fields.
    ASSIGNMESSAGEDATA(Jam, Base);
    Jam->SETTO(To);
    Jam->SETSUBJ(Subject);
    Jam->SETREPLYTO(ReplyTo);
    if (Netmail(Base)) {
        Jam->SETDEST(dest);
        Jam->SETORIG(own);
        Jam->SETCRASH(BBSCFG.NetCrash != 0);
        Jam->SETHOLD(BBSCFG.NetHold != 0);
        Jam->SETKILLSENT(BBSCFG.NetKillSent != 0);
        Jam->SETDIRECT(BBSCFG.NetDirect != 0);
    }
    const std::string ownText = ADDR2STR(own, true);
    // The escape in "\x01T" ends at T because T is no hex digit. A kludge name beginning with A to
    // F would be read as part of the escape, so its string would have to be split.
    Jam->DOKLUDGELN("\x01TZUTC: " + GETTIMEZONESTR(false).substr(0, 20));
    Jam->DOKLUDGELN("\x01MSGID: " + ownText + " " + MSGIDGENERATOR().GETID());
    for (const std::string& l : Lines) Jam->DOSTRINGLN(l);
    if (Base.NetType != 0) {
        Jam->DOSTRINGLN("");
        Jam->DOSTRINGLN("--- Kelvox BBS/QWK v" + std::string(KelvoxVersion) + " (" + KELVOXBUILDNAME() + ")");
        std::string origin = " * Origin: " + GETORIGINLINE(Base);
        if (Base.NetAddr > 1) origin += " (" + ownText + ")";
        Jam->DOSTRINGLN(origin);
    }
    // Zero means written. The post counters and MESSAGEWRITTEN follow only then, so a failed reply
    // is not counted.
    if (Jam->WRITEMSG(0xFFFFFFFFu) != 0) {
        s.LOG(1, ".REP write failed in base ID" + STRI2S(Base.Index));
        return false;
    }
    ++user.ThisUser.Posts;
    ++s.HistPosts;
    MESSAGEWRITTEN(Base);
    return true;
}

void TMsgBase::UPLOADREP() {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    const std::string id = BBSCFG.QwkBBSID.str();
    // Looked for without regard to case: readers name replies as they like.
    const std::string repName = id + ".rep";
    std::string archive;
    if (s.LocalMode) {
        archive = FILEFIND(DIRSLASH(BBSCFG.QwkRepPath.str()) + repName, true);
        // A failed search clears the name, so the code below needs only the test for an empty one.
        if (IOCODE != 0) archive.clear();
    } else {
        if (!s.FileBase) return;
        const char key = s.FileBase->SELECTPROTOCOL(false, false, 0);
        if (key == 'Q' || key == 0) return;
        // A log of an earlier transfer would name a file this one never got.
        FILEERASE(s.TempPath + "xfer.log");
        if (!s.FileBase->EXECUTEPROTOCOL(1, s.TempPath + repName, false)) return;
        if (!s.FileBase->DSZSEARCH(repName)) {
            io.PromptInfo[1] = repName;
            io.OUTFULLLN(s.GETPROMPT(84));
            return;
        }
        archive = FILEFIND(s.TempPath + repName, true);
        if (IOCODE != 0) archive.clear();
    }
    const std::string folder = ReplyFolder(s);
    // Every exit from here on has to call this. Only an uploaded archive is erased; a local one
    // stays in its folder.
    auto finish = [&]() {
        RemoveFolder(folder);
        if (!s.LocalMode && !archive.empty()) FILEERASE(archive);
    };
    std::string msgName;
    bool refused = false;
    if (!archive.empty() && UnpackReply(archive, folder, refused)) {
        msgName = FILEFIND(folder + id + ".msg", true);
        if (IOCODE != 0) msgName.clear();
    }
    if (refused) {
        finish();
        return;
    }
    std::ifstream in;
    if (!msgName.empty()) in.open(msgName, std::ios::binary);
    if (!in.is_open()) {
        io.OUTFULLLN(s.GETPROMPT(238));
        finish();
        return;
    }
    std::string block(QwkBlockSize, ' ');
    in.read(block.data(), QwkBlockSize);
    // Only the bytes really read are compared. An empty id would be found in any text, so it is
    // refused by a test of its own.
    if (STRUPPER(block.substr(0, static_cast<std::size_t>(in.gcount()))).find(STRUPPER(id)) ==
            std::string::npos || id.empty()) {
        io.OUTFULLLN(s.GETPROMPT(239));
        finish();
        return;
    }
    io.OUTFULL(s.GETPROMPT(240));

    int32_t imported = 0, rejected = 0;
    QwkAdded = QwkDropped = 0;
    TMSGBASEJAM* jam = nullptr;
    RECMESSAGEBASE base{};
    bool haveBase = false, usable = false;
    while (!Ending()) {
        in.read(block.data(), QwkBlockSize);
        if (in.gcount() < QwkBlockSize) break;
        const TRepHeader h = QwkReadRepHeader(block);
        // A count below 1 or not a number: the reply is refused and taken as
        // its header alone, so the next block is read as the next header.
        std::string text;
        // The count includes the header: 4 reads three text blocks, 384 bytes. A short read ends
        // the loop, so a count larger than the file cannot keep it running.
        for (int64_t i = 1; i < h.Blocks; ++i) {
            in.read(block.data(), QwkBlockSize);
            const std::streamsize got = in.gcount();
            text.append(block.data(), static_cast<std::size_t>(got));
            if (got < QwkBlockSize) break;
        }
        if (h.Blocks == 0) {
            s.LOG(1, ".REP bad block count in base ID" + STRI2S(h.Conference));
            ++rejected;
            continue;
        }
        text = STRSTRIPR(text, ' ');

        // The base stays open while replies for the same conference follow each other. A
        // conference that is not found clears haveBase but leaves jam open; the next base found
        // closes it, or the code after the loop.
        if (!haveBase || h.Conference != base.Index) {
            RECMESSAGEBASE found{};
            if (GETMBASEBYINDEX(h.Conference, found) >= 0) {
                if (jam) {
                    jam->CLOSEMSGBASE();
                    jam->DONE();
                    jam = nullptr;
                }
                base = found;
                haveBase = true;
                usable = user.ACCESSNOGROUP(base.PostACS.str());
                if (usable) {
                    jam = OpenBase(base, true);
                    usable = jam != nullptr;
                }
            } else {
                haveBase = false;
                usable = false;
            }
        }
        if (!haveBase || !usable || h.Conference != base.Index) {
            s.LOG(1, ".REP Base ID" + STRI2S(h.Conference) + " not found or user has no access");
            ++rejected;
            continue;
        }
        std::string to = h.To, subject = h.Subject;
        // The name matches in any case, the subject only in capitals. Such a message counts as
        // neither imported nor rejected.
        if (STRUPPER(to) == "KELVOXQWK") {
            if (subject == "ADD" || subject == "DROP") QWKCONTROL(h.Conference, subject == "ADD");
            continue;
        }
        // This may replace to and subject with longer values from the text. It needs a statement
        // of its own, because the order in which the arguments of one call are evaluated is not
        // fixed.
        const std::vector<std::string> lines = QwkReplyLines(text, to, subject);
        if (PostReply(jam, base, to, subject, h.ReplyTo, lines)) ++imported;
        else ++rejected;
    }
    in.close();
    if (jam) {
        jam->CLOSEMSGBASE();
        jam->DONE();
    }

    std::vector<std::string> ext;
    const std::string extName = FILEFIND(folder + "todoor.ext", true);
    if (IOCODE == 0 && READTEXTLINES(extName, ext)) {
        for (const std::string& l : ext) {
            if (STRUPPER(STRWORDGET(1, l, ' ')) != "AREA") continue;
            const uint16_t conf = static_cast<uint16_t>(STRS2I(STRWORDGET(2, l, ' ')));
            const std::string flags = STRWORDGET(3, l, ' ');
            // "AREA 12 a" adds base 12 and "AREA 12 D" drops it. With both letters the drop comes
            // second and stands.
            if (flags.find('a') != std::string::npos) QWKCONTROL(conf, true);
            if (flags.find('D') != std::string::npos) QWKCONTROL(conf, false);
        }
    }
    finish();
    io.PromptInfo[1] = STRI2S(imported);
    io.PromptInfo[2] = STRI2S(rejected);
    io.PromptInfo[3] = STRI2S(QwkAdded);
    io.PromptInfo[4] = STRI2S(QwkDropped);
    io.OUTFULLLN(s.GETPROMPT(503));
}
