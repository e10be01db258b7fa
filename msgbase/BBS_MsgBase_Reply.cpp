// TMsgBase: the reader's commands that answer, copy, move or export the
// current message (docs/msgbase.md).

#include <fstream>
#include <memory>
#include <set>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_GENERAL.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Shared by the text buffers and the editor limit, which must agree: the editor may not be allowed
// more lines than its buffer was built for.
constexpr int32_t MaxTextLines = 1000;

// Leading blanks off.
std::string LTrim(const std::string& S) { return STRSTRIPL(S, ' '); }

// The default subject of a reply: no "[ANSI]" and no "Re:" prefixes.
std::string ReplySubject(const std::string& Parent) {
    // Prefixes are removed in the order in which WriteReply adds them, [ANSI] outside and Re:
    // inside. "[ANSI] Re: re: Lunch" becomes "Lunch". A subject made of prefixes alone ends up
    // empty.
    std::string s = LTrim(Parent).substr(0, 70);
    if (s.rfind("[ANSI]", 0) == 0) s = LTrim(s.substr(6));
    while (!s.empty() && STRUPPER(s.substr(0, 3)) == "RE:") s = LTrim(s.substr(3));
    return s;
}

}  // namespace

// Empties the node temp folder after a reply or an edit, but keeps the
// queue where other nodes leave this caller's node messages.
void TMsgBase::CleanTempFolder() {
    // An empty path is not passed on, so a session without a temp folder cleans nothing.
    if (Owner && !Owner->TempPath.empty()) DIRCLEAN(Owner->TempPath, "chat.tmp");
}

// Makes Reply the last entry in the parent's chain of answers. With parent 10 and answers 12 and
// 15, adding 18 leaves 10 pointing to 12, 12 to 15 and 15 to 18. It moves the position of Base,
// and false means that nothing was written.
bool TMsgBase::LinkReply(TMSGBASEJAM& Base, int64_t Parent, int64_t Reply) {
    if (!SEEKEXACT(Base, Parent)) return false;
    // The first answer is linked from the parent itself. Later ones hang on the sibling before
    // them.
    if (Base.GETREPLYFIRST() == 0) {
        Base.SETREPLYFIRST(Reply);
        Base.REWRITEHDR();
        return true;
    }
    // Walk the siblings to the last one. Links from foreign bases or QWK
    // replies may point anywhere, even in a circle: every number is looked
    // at once, and a missing or deleted one ends the walk.
    std::set<int64_t> seen{Parent};
    int64_t at = Base.GETREPLYFIRST();
    while (true) {
        // The set starts with the parent, so a chain that leads back to it ends here as well as
        // one that repeats a sibling.
        if (!seen.insert(at).second || !SEEKEXACT(Base, at)) return false;
        const int64_t next = Base.GETREPLYNEXT();
        // Stops at the end of the chain, or at a sibling that already points to Reply. In the
        // second case the write below repeats the same value.
        if (next == 0 || next == Reply) break;
        at = next;
    }
    // The chain already ends in the reply itself. Writing the link now would make it point to
    // itself.
    if (Base.GETMSGNUM() == Reply) return true;
    Base.SETREPLYNEXT(Reply);
    Base.REWRITEHDR();
    return true;
}

void TMsgBase::REPLYMESSAGE(bool Email, bool Lightbar, const std::string& MsgIDText) {
    if (!Owner || !Owner->User || !Owner->IO || !MsgBase) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TMSGBASEJAM& parent = *MsgBase;
    // A copy of the current base record, so that choosing another base for the reply leaves MBase,
    // and with it the reader, untouched.
    RECMESSAGEBASE target = MBase;
    bool sameBase = true;
    // Taken before any prompt. The number is needed later for the reply link, which WriteReply
    // sets through a base object of its own.
    const int64_t parentNum = parent.GETMSGNUM();
    const std::string parentFrom = parent.GETFROM();

    if (!Email && user.ACCESS(BBSCFG.ExtReplyACS.str())) {
        io.PromptInfo[1] = MBase.Name.str();
        io.PromptInfo[2] = parentFrom;
        io.PromptInfo[3] = parent.GETSUBJ();
        io.OUTFULL(s.GETPROMPT(Lightbar ? 510 : 509));
        // Enter matches none of the tests below and keeps the reply in the current base. B picks
        // another base, E sends it as email, and Esc or Q gives up.
        const uint8_t key = io.ONEKEY("\r\x1bQBE", true);
        if (key == '\x1b' || key == 'Q' || key == 255) return;
        if (key == 'B') {
            // Bases of all groups are offered while the list is up. The flag is reset right after
            // the loop, ahead of the return for no choice, so that it can't stay on for the rest
            // of the session.
            user.IgnoreGroup = 1;
            int16_t count = LISTAREAS(BBSCFG.MsgListCompress != 0);
            bool found = false;
            while (!Ending()) {
                io.OUTFULL(s.GETPROMPT(511));
                const uint8_t k = io.ONEKEYRANGE("\r?Q", 1, count);
                if (k == '?') {
                    count = LISTAREAS(BBSCFG.MsgListCompress != 0);
                    continue;
                }
                if (k == 0) found = GETBASECOMPRESSED(io.RangeValue, target, -1);
                break;
            }
            user.IgnoreGroup = 0;
            if (!found) return;
            // Compared by index rather than assumed, so picking the current base from the list
            // still gives a linked reply.
            sameBase = target.Index == MBase.Index;
        } else if (key == 'E') {
            // Base number 0 is the one used for email. Setting Email also changes the receiver
            // check below and which counters WriteReply raises.
            if (!GETMBASEBYNUM(0, target)) return;
            Email = true;
            sameBase = target.Index == MBase.Index;
        }
    }
    if (Ending()) return;
    io.PromptInfo[1] = target.Name.str();
    io.OUTFULLLN(s.GETPROMPT(512));
    // Checked for the final target, since the reader only established the right to read the
    // current base.
    if (!user.ACCESSNOGROUP(target.PostACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(105));
        return;
    }
    SETNODEACTION(s.GETPROMPT(349), true);

    bool priv = (target.Flags & MBPRIVATE) || target.NetType == 3;
    // A base that is not private but allows private replies leaves the choice to the caller.
    if (!(target.Flags & MBPRIVATE) && (target.Flags & MBPRIVREPLY))
        priv = io.GETYN(s.GETPROMPT(514), false);

    std::string receiver;
    while (true) {
        io.OUTFULL(s.GETPROMPT(Lightbar ? 408 : 407));
        receiver = io.GETINPUT(30, 30, 11, parentFrom);
        if (receiver.empty() || Ending()) return;
        // Email and private replies outside netmail need a receiver found in the user base, so an
        // unknown name is asked for again. Netmail and public replies take the name as typed. An
        // empty name gives up the reply.
        if (target.NetType == 3 || (!Email && !priv) || user.FINDUSER(receiver, false)) break;
        io.PromptInfo[1] = receiver;
        io.OUTFULLLN(s.GETPROMPT(161));
    }

    RECECHOMAILADDR dest{};
    if (target.NetType == 3) {
        RECECHOMAILADDR from{};
        // The first word of the message id is tried as the sender's address. If it does not parse,
        // the origin address in the header is used.
        if (!STR2ADDR(STRWORDGET(1, MsgIDText, ' '), from)) from = parent.GETORIGADDR();
        if (!STR2ADDR(NETMAILLOOKUP(false, receiver, ADDR2STR(from, true)), dest)) return;
    }

    io.OUTFULL(s.GETPROMPT(451));
    std::string subject = io.GETINPUT(60, 70, 11, ReplySubject(parent.GETSUBJ()));
    if (subject.empty()) return;

    // Must run while the base still stands on the parent and before the editor starts, because it
    // exports the text that can be quoted.
    EXPORTQUOTEDATA(MsgBase);
    io.PromptInfo[1] = receiver;
    TAnsiBuffer buffer(nullptr, io.ScreenCols, MaxTextLines);
    Editing = 1;
    DraftRequest = 0;
    const bool saved = EDITOR(buffer, static_cast<uint8_t>(io.ScreenCols - 1), MaxTextLines,
                              false, "msg_editor", subject);
    if (!saved) {
        io.OUTFULLLN(s.GETPROMPT(109));
        // Leaving the editor without saving drops the text, unless a shutdown or a draft request
        // ended it. Then the text goes to a draft.
        if (Editing && (s.ShutDown || DraftRequest))
            SAVEDRAFTMESSAGE(target, receiver, subject, dest, buffer);
    } else {
        io.OUTFULLLN(s.GETPROMPT(107));
        Editing = 0;
        // When storing fails, the finished text is saved as a draft, so the caller does not lose
        // what was written.
        if (WriteReply(Email, target, sameBase, parentNum, MsgIDText, receiver, subject, priv,
                       dest, buffer))
            io.OUTFULLLN(s.GETPROMPT(122));
        else {
            SAVEDRAFTMESSAGE(target, receiver, subject, dest, buffer);
            io.OUTFULLLN(s.GETPROMPT(109));
        }
    }
    Editing = 0;
    DraftRequest = 0;
    CleanTempFolder();
}

bool TMsgBase::WriteReply(bool Email, const RECMESSAGEBASE& Target, bool SameBase,
                          int64_t Parent, const std::string& MsgIDText,
                          const std::string& Receiver, std::string Subject, bool Private,
                          const RECECHOMAILADDR& Dest, TAnsiBuffer& Buffer) {
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TMSGBASEJAM* jam = nullptr;
    // Opens its own object for the target, even when that is the base being read. The reader's
    // object therefore knows nothing of the new links until it seeks and loads the parent again.
    if (MBASEOPENCREATE(jam, Target, s.TempPath) != 0 || !jam) return false;
    // Only the first word is looked at: "Lunch" becomes "Re: Lunch", while "Re: Lunch" stays as it
    // is. Cutting to 70 characters keeps the longer subject within the length the prompt allowed.
    if (BBSCFG.ReplyPrefix != 0 &&
        STRUPPER(STRWORDGET(1, Subject, ' ')).find("RE:") == std::string::npos)
        Subject = ("Re: " + Subject).substr(0, 70);
    // Added after Re:, giving "[ANSI] Re: Lunch", the order that ReplySubject takes apart. Setting
    // 1 marks every coloured message, setting 2 only those in bases with a NetType above 0.
    if (Buffer.HASCOLOR() &&
        (BBSCFG.AnsiPrefix == 1 || (BBSCFG.AnsiPrefix == 2 && Target.NetType > 0)) &&
        Subject.rfind("[ANSI]", 0) != 0)
        Subject = ("[ANSI] " + Subject).substr(0, 70);
    ASSIGNMESSAGEDATA(jam, Target);
    // In bases of NetType 2 the receiver typed in is replaced by All.
    jam->SETTO(Target.NetType == 2 ? std::string("All") : Receiver);
    if (Target.NetType == 3) SETNETMAILDATA(*jam, Target, Dest);
    jam->SETSUBJ(Subject);
    jam->SETPRIV(Private);
    // Message numbers count within one base, so in another base the parent's number would point to
    // an unrelated message.
    if (SameBase) jam->SETREPLYTO(Parent);
    ADDMESSAGETEXT(Target, jam, Buffer, "", MsgIDText, true, true, true);
    const uint16_t status = jam->WRITEMSG(DATEDT2UNIX(CURDATEDT()));
    // Read before LinkReply, which moves the base to the parent and its siblings.
    const int64_t number = jam->GETMSGNUM();
    if (status != 0) {
        jam->CLOSEMSGBASE();
        jam->DONE();
        s.LOGERROR("Unable to save reply to " + Target.Path.str() + Target.FileName.str() + " (" +
                   STRI2S(status) + ")");
        return false;
    }
    // The message is already stored at this point. If the chain is broken and no link can be made,
    // the reply still counts as sent.
    if (SameBase) LinkReply(*jam, Parent, number);
    jam->CLOSEMSGBASE();
    jam->DONE();
    MESSAGEWRITTEN(Target);
    if (Email) {
        s.LOG(1, "Sent Email to " + Receiver);
        ++user.ThisUser.Emails;
        ++s.HistEmails;
    } else {
        s.LOG(1, "Posted #" + STRI2S(number) + " to " + STRSTRIPMCI(Target.Name.str()) + ": " +
                     Subject);
        ++user.ThisUser.Posts;
        ++s.HistPosts;
    }
    return true;
}

// Copies the current message into a base that the caller picks and, unless Copy is set, deletes
// the original. True means stored, which the reader's M command uses to step on to the next
// message.
bool TMsgBase::MOVEMESSAGE(bool Copy) {
    if (!Owner || !Owner->User || !Owner->IO || !MsgBase) return false;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TMSGBASEJAM& source = *MsgBase;
    RECMESSAGEBASE target{};
    // The earlier value is restored after the loop on every way out of it, so a caller who came in
    // with the flag set keeps it.
    const uint8_t keepGroup = user.IgnoreGroup;
    user.IgnoreGroup = 1;
    bool found = false;
    while (!Ending()) {
        const int16_t count = LISTAREAS(BBSCFG.MsgListCompress != 0);
        io.OUTFULL(s.GETPROMPT(Copy ? 492 : 282));
        const uint8_t k = io.ONEKEYRANGE("Q?", 1, count);
        if (k == 'Q' || k == 255) break;
        // A number that gives no usable base falls through, and the list and prompt come up again.
        // Only Q, 255 or a shutdown leaves without a target.
        if (k == 0 && GETBASECOMPRESSED(io.RangeValue, target, -1)) {
            found = true;
            break;
        }
    }
    user.IgnoreGroup = keepGroup;
    if (!found || Ending()) return false;
    if (!user.ACCESSNOGROUP(target.PostACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(105));
        return false;
    }
    io.PromptInfo[1] = target.Name.str();
    io.OUTFULLLN(s.GETPROMPT(318));
    TMSGBASEJAM* jam = nullptr;
    if (MBASEOPENCREATE(jam, target, s.TempPath) != 0 || !jam) return false;

    // The source's text, without kludges and echomail lines.
    TAnsiBuffer text(nullptr, io.ScreenCols, MaxTextLines);
    // The loader goes by this member, so it is switched off for the copy and then put back.
    // Otherwise the caller's V setting would be lost, or kludge lines would end up in the new
    // text.
    const bool kludges = ShowKludges;
    ShowKludges = false;
    std::string msgid, reply;
    TMSGBASEJAM* src = MsgBase;
    LOADMESSAGETEXT(src, text, 79, msgid, reply, false, false);
    ShowKludges = kludges;
    REMOVEECHODATA(text);

    std::string sender = source.GETFROM();
    // A base that wants real names gets one only where the caller is the sender. For other
    // people's messages the name is kept as stored.
    if ((target.Flags & MBREALNAMES) && user.ISTHISUSER(sender))
        sender = user.ThisUser.RealName.str();
    jam->STARTNEWMSG();
    jam->SETFROM(sender);
    jam->SETLOCAL(true);
    // NetType 0 is local and 3 is netmail. Every other value counts as echomail.
    jam->SETMAILTYPE(target.NetType == 0 ? mmtLocal : target.NetType == 3 ? mmtNet : mmtEcho);
    jam->SETPRIV(source.ISPRIV());
    jam->SETDATETIME(source.GETDATETIME());
    jam->SETTO(source.GETTO());
    jam->SETSUBJ(source.GETSUBJ());
    // A copy carries the address of the target base, while a moved message keeps the origin
    // address it had.
    if (Copy)
        jam->SETORIG(SLOTADDRESS(target));
    else
        jam->SETORIG(source.GETORIGADDR());
    ADDMESSAGETEXT(target, jam, text, "", "", true, false, true);
    // Written first: the source goes only once its copy is stored.
    const uint16_t status = jam->WRITEMSG(DATEDT2UNIX(CURDATEDT()));
    jam->CLOSEMSGBASE();
    jam->DONE();
    // On failure the source has not been touched, and false keeps the reader on it.
    if (status != 0) {
        s.LOGERROR("Unable to " + std::string(Copy ? "copy" : "move") + " msg to " +
                   target.Path.str() + target.FileName.str() + " (" + STRI2S(status) + ")");
        io.OUTFULLLN(s.GETPROMPT(109));
        return false;
    }
    MESSAGEWRITTEN(target);
    if (Copy) {
        s.LOG(1, "Copy msg to " + STRSTRIPMCI(target.Name.str()));
    } else {
        source.DELETEMSG();
        s.LOG(1, "Moved msg to " + STRSTRIPMCI(target.Name.str()));
    }
    return true;
}

void TMsgBase::EXPORTMESSAGE() {
    if (!Owner || !Owner->IO || !MsgBase) return;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TMSGBASEJAM& msg = *MsgBase;
    // A local caller may write to any path. A remote one gives only a file name, and the file is
    // made in the temp folder, sent and erased.
    const bool local = s.LocalMode != 0;
    io.OUTFULL(s.GETPROMPT(local ? 363 : 326));
    std::string path = io.GETINPUT(70, 70, 11, "");
    if (!local) {
        // Directory parts are cut off before the name is tested, so a remote caller's "a/b.txt"
        // becomes "b.txt" inside the temp folder.
        path = JUSTFILE(path);
        if (path.empty() || !ISVALIDFILENAME(path, false)) return;
        path = s.TempPath + path;
    }
    if (path.empty()) return;
    io.PromptInfo[1] = JUSTFILE(path);
    // Binary mode keeps the CR LF pairs exactly as written below. An existing file of that name is
    // replaced.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return;
    f << "From: " << msg.GETFROM() << "\r\n"
      << "  To: " << msg.GETTO() << "\r\n"
      << "Subj: " << msg.GETSUBJ() << "\r\n"
      << "Date: " << msg.GETDATE() << " " << msg.GETTIME() << "\r\n"
      << "Base: " << MBase.Name.str() << "\r\n\r\n";
    msg.MSGTXTSTARTUP();
    while (!msg.EOM()) {
        std::string line = msg.GETSTRING(80);
        // Lines that start with the byte 1 are control lines. They are left out unless V has
        // turned them on, and then the byte is written as a readable '@'.
        if (!line.empty() && line[0] == '\x01') {
            if (!ShowKludges) continue;
            line[0] = '@';
        }
        f << line << "\r\n";
    }
    // Closed before sending, so that buffered text is on disk when SENDFILE reads the file.
    f.close();
    io.OUTFULLLN(s.GETPROMPT(327));
    if (!local) {
        if (Owner->FileBase) Owner->FileBase->SENDFILE(path);
        FILEERASE(path);
    }
}

void TMsgBase::EDITMESSAGE() {
    if (!Owner || !Owner->User || !Owner->IO || !MsgBase) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    TMSGBASEJAM& msg = *MsgBase;
    // Kept because the parent is visited for its quote text below, and because the message is
    // sought again before saving.
    const int64_t number = msg.GETMSGNUM();
    // The state at the start. It is compared later with the header on disk and with the caller's
    // choice, to notice a message sent in the meantime or one being un-sent.
    const bool wasSent = msg.ISSENT();
    if (wasSent &&
        !io.GETYN("|#Y#2#10# Confirm #Message has already been sent. Continue editing?#", false))
        return;
    TAnsiBuffer buffer(nullptr, io.ScreenCols, MaxTextLines);
    const int64_t parentNum = msg.GETREPLYTO();
    // For a reply the quote text comes from the message it answers. The next line must bring the
    // base back, or the parent's text would be loaded and overwritten.
    if (parentNum > 0 && SEEKEXACT(msg, parentNum)) EXPORTQUOTEDATA(MsgBase);
    if (!SEEKEXACT(msg, number)) return;
    const int16_t width = static_cast<int16_t>(io.ScreenCols - 1);
    std::string msgid, reply;
    // Used for the first load and again when the caller abandons the editor, which brings back the
    // text as stored in the base.
    auto load = [&] {
        TMSGBASEJAM* base = MsgBase;
        LOADMESSAGETEXT(base, buffer, width, msgid, reply, true, false);
        REMOVEECHODATA(buffer);
        buffer.FINDLASTLINE();
        // Leaves one more line after the text to continue on: 12 lines become 13, while a full
        // buffer stays at its limit.
        if (buffer.LastLine < MaxTextLines) buffer.LastLine++;
    };
    load();
    std::string receiver = msg.GETTO();
    std::string subject = msg.GETSUBJ();
    bool sent = wasSent;
    RECECHOMAILADDR dest = msg.GETDESTADDR();
    const bool netmail = MBase.NetType == 3;

    while (!Ending()) {
        io.PromptInfo[1] = receiver + (netmail ? " (" + ADDR2STR(dest, true) + ")" : "");
        io.PromptInfo[2] = subject;
        io.PromptInfo[3] = io.OUTYN(sent);
        io.OUTFULL(s.GETPROMPT(296));
        const uint8_t key = io.ONEKEY("ABCDQ!", true);
        if (key == 'Q' || key == 255) break;
        if (key == 'A') {
            io.OUTFULL(s.GETPROMPT(297));
            if (netmail) {
                const std::string name = io.GETINPUT(30, 30, 11, receiver);
                io.OUTFULL(s.GETPROMPT(298));
                RECECHOMAILADDR addr{};
                // Name and address change together. If the address does not parse, both keep their
                // old values.
                if (STR2ADDR(io.GETINPUT(20, 20, 12, ADDR2STR(dest, true)), addr)) {
                    receiver = name;
                    dest = addr;
                }
            } else if (MBase.Flags & MBPRIVATE) {
                std::string name = io.GETINPUT(30, 30, 11, "");
                // In a private base the new receiver must be found among the users, otherwise the
                // old one stays. Other bases take any name.
                if (!name.empty() && user.SEARCHUSER(name, (MBase.Flags & MBREALNAMES) != 0))
                    receiver = name;
            } else {
                receiver = io.GETINPUT(30, 30, 11, "");
            }
        } else if (key == 'B') {
            io.OUTFULL(s.GETPROMPT(299));
            subject = io.GETINPUT(50, 70, 11, subject);
        } else if (key == 'C') {
            sent = !sent;
        } else if (key == '!') {
            Editing = 1;
            // The editor works on a copy, so a subject changed there is kept only if the text was
            // saved too.
            std::string title = subject;
            if (EDITOR(buffer, static_cast<uint8_t>(io.ScreenCols - 1), MaxTextLines, false,
                       "msg_editor", title))
                subject = title;
            else
                load();
            Editing = 0;
        }
    }
    // Nothing has been written to the base so far. Q also leads to this question, and No or a
    // shutdown drops all changes.
    if (Ending() || !io.GETYN(s.GETPROMPT(300), true)) {
        CleanTempFolder();
        return;
    }
    if (MBase.NetType > 0) {
        // Loads the header again, because a mail export may have marked the message as sent while
        // the caller was editing. It comes before the setters below, whose values a later load
        // would replace.
        if (!SEEKEXACT(msg, number)) return;
        if (!wasSent && msg.ISSENT() &&
            !io.GETYN("|CR|12This message was sent while editing.  Save? |11", false)) {
            CleanTempFolder();
            return;
        }
        // Un-sent: the export pointer goes, so the maintenance export sends
        // the message again.
        if (wasSent && !sent) FILEERASE(MBase.Path.str() + MBase.FileName.str() + ".xlr");
    }
    msg.SETTO(receiver);
    msg.SETSUBJ(subject);
    msg.SETSENT(sent);
    if (netmail) msg.SETDEST(dest);
    msg.EDITMSGINIT();
    TMSGBASEJAM* base = MsgBase;
    // The message id and reply id taken from the old text by load are passed back in, so the
    // rewritten message keeps its identity and its link.
    ADDMESSAGETEXT(MBase, base, buffer, msgid, reply, true, false, true);
    msg.EDITMSGSAVE(false);
    if (msg.LastError != 0)
        s.LOGERROR("Unable to save edited message to " + MBase.Path.str() + MBase.FileName.str() +
                   " (" + STRI2S(msg.LastError) + ")");
    CleanTempFolder();
}
