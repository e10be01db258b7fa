// TMsgBase: writing new messages (the interactive post, the header and text
// building blocks, the non-interactive writers, text-file posts) and the
// e-mail commands (docs/msgbase.md).

#include <fstream>
#include <functional>
#include <iterator>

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

// Bounds the editor, the part size in POSTTEXTFILE and the highest MsgText index written here,
// which counts from 1.
constexpr int32_t MaxTextLines = 1000;
// At 1000 lines a message, a posted text file makes at most ten messages.
constexpr int32_t MaxFileLines = 10000;

// Only Text is put in capitals, so Word must already be. It is found anywhere in Text, not just as
// a whole word.
bool Has(const std::string& Text, const char* Word) {
    return STRUPPER(Text).find(Word) != std::string::npos;
}

// Options are split at blanks, so a value carries underscores in their place: "/TO:John_Doe"
// yields "John Doe".
std::string Blanks(std::string Text) {
    for (char& c : Text)
        if (c == '_') c = ' ';
    return Text;
}

// The configured address in a base's slot (1..50; anything else is slot 1).
RECECHOMAILADDR SlotAddress(const RECMESSAGEBASE& Base) {
    // Slots count from 1 and the array from 0. Slot 3 reads index 2, while slot 0 or 51 falls back
    // to index 0.
    const int slot = Base.NetAddr >= 1 && Base.NetAddr <= 50 ? Base.NetAddr : 1;
    return BBSCFG.NetAddress[slot - 1];
}

RECECHOMAILADDR OriginAddress(const RECMESSAGEBASE& Base, const RECECHOMAILADDR& Dest) {
    // Netmail passes its destination along, so the origin can be matched to it. Other kinds use
    // the slot address whatever Dest holds.
    if (Base.NetType == 3) return GETMATCHEDADDRESS(SlotAddress(Base), Dest);
    return SlotAddress(Base);
}

// The file's lines, whatever line end it uses.
std::vector<std::string> FileLines(const std::string& File) {
    // Binary mode keeps CR and LF as stored, so the loop below sees the real line ends. A file
    // that cannot be opened gives no lines.
    std::ifstream f(File, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (c == '\r' || c == '\n') {
            // CR followed by LF counts as one line end, otherwise each such pair would add an
            // empty line. "a", CR LF, CR LF, "b" gives "a", "" and "b".
            if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text after the last line end still counts as a line, while a file that closes with a line
    // end gets no extra empty one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string TearLine(bool Gateway) {
    return std::string("--- Kelvox BBS") + (Gateway ? "/QWK Gate" : "") + " v" + KelvoxVersion +
           " (" + KELVOXBUILDNAME() + ")";
}

}  // namespace

bool TMsgBase::SEEKEXACT(TMSGBASEJAM& Base, int64_t Num) {
    // Message numbers start at 1, so zero and negative ones are turned away before the seek.
    if (Num <= 0) return false;
    Base.SEEKFIRST(Num);
    if (!Base.SEEKFOUND()) return false;
    Base.MSGSTARTUP();
    // A successful seek is not enough: the message found must carry exactly this number and not be
    // deleted.
    return Base.GETMSGNUM() == Num && !Base.ISDELETED();
}

void TMsgBase::SETNETMAILDATA(TMSGBASEJAM& Base, const RECMESSAGEBASE& MBase_,
                              const RECECHOMAILADDR& Dest) {
    // Sets the origin again, this time matched to Dest. It therefore has to run after
    // ASSIGNMESSAGEDATA, which puts in the plain slot address.
    Base.SETDEST(Dest);
    Base.SETORIG(OriginAddress(MBase_, Dest));
    Base.SETCRASH(BBSCFG.NetCrash != 0);
    Base.SETHOLD(BBSCFG.NetHold != 0);
    Base.SETKILLSENT(BBSCFG.NetKillSent != 0);
    Base.SETDIRECT(BBSCFG.NetDirect != 0);
}

RECECHOMAILADDR TMsgBase::SLOTADDRESS(const RECMESSAGEBASE& Base) { return SlotAddress(Base); }

// ---- The mail-kind flags ------------------------------------------------------

void TMsgBase::MESSAGEWRITTEN(const RECMESSAGEBASE& Base) {
    if (!Owner) return;
    TBBSCore& s = *Owner;
    // The QWK and echo flags are tested apart, so one echo base can raise both. A base on address
    // slot 1 does not raise the echo flag.
    if (Base.NetType == 1 && Base.QwkNetID > 0) s.SemQWK = 1;
    if (Base.NetType == 1 && Base.NetAddr > 1) s.SemEcho = 1;
    if (Base.NetType == 2) s.SemNews = 1;
    if (Base.NetType == 3) s.SemNet = 1;
    // With this setting the semaphore files are written at once. Otherwise only the flags are left
    // set on the session.
    if (BBSCFG.CreateSemaphore == 1) s.WRITESEMFILES();
}

// ---- Header and text -----------------------------------------------------------

void TMsgBase::ASSIGNMESSAGEDATA(TMSGBASEJAM*& Base, const RECMESSAGEBASE& MBase_) {
    if (!Base) return;
    // The message is begun before any setter runs. Base has to be open already, and a null pointer
    // makes the call do nothing.
    Base->STARTNEWMSG();
    std::string sender;
    // Anonymous wins over real names when a base has both flags. Without a session user the sender
    // stays empty.
    if (MBase_.Flags & MBANONYMOUS)
        sender = "Anonymous";
    else if (Owner && Owner->User)
        sender = (MBase_.Flags & MBREALNAMES) ? Owner->User->ThisUser.RealName.str()
                                              : Owner->User->ThisUser.Handle.str();
    Base->SETFROM(sender);
    Base->SETLOCAL(true);
    switch (MBase_.NetType) {
    case 0: Base->SETMAILTYPE(mmtLocal); break;
    case 3: Base->SETMAILTYPE(mmtNet); break;
    default: Base->SETMAILTYPE(mmtEcho); break;
    }
    // ADDMESSAGETEXT reads this address back for the MSGID and origin lines, so it must be set
    // before the text is added.
    if (MBase_.NetType >= 1 && MBase_.NetType <= 3) Base->SETORIG(SlotAddress(MBase_));
    // The mail-kind flags wait for a successful write (MESSAGEWRITTEN).
    Base->SETPRIV((MBase_.Flags & MBPRIVATE) || MBase_.NetType == 3);
    Base->SETDATETIME(CURDATEDT());
}

void TMsgBase::ADDMESSAGETEXT(const RECMESSAGEBASE& MBase_, TMSGBASEJAM*& Base,
                              TAnsiBuffer& Buffer, const std::string& MSGIDText,
                              const std::string& REPLYText, bool Kludges, bool Signature,
                              bool TearOrigin) {
    // The parts go out in a fixed order: control lines, body, signature, tagline, then tear and
    // origin lines. The caller must have set the header first and still has to call WRITEMSG.
    if (!Base) return;
    // LastLine is brought up to date here, since the body loop below relies on it.
    Buffer.FINDLASTLINE();
    const int32_t last = Buffer.LastLine;
    if (Kludges) {
        // An empty MSGIDText asks for a new ID made of the origin address and a generated part. A
        // given one is used word for word.
        if (MSGIDText.empty())
            Base->DOKLUDGELN("\x01MSGID: " + ADDR2STR(Base->GETORIGADDR(), true) + " " +
                             MSGIDGENERATOR().GETID());
        else
            Base->DOKLUDGELN("\x01MSGID: " + MSGIDText);
        if (!REPLYText.empty()) Base->DOKLUDGELN("\x01REPLY: " + REPLYText);
        Base->DOKLUDGELN("\x01TZUTC: " + GETTIMEZONESTR(false));
    }

    // Coloured text goes through a temporary ANSI file, and only where the base allows ANSI. In
    // other bases the same buffer is posted through the plain text branch.
    if (Buffer.HASCOLOR() && (MBase_.Flags & MBANSI) && Owner) {
        const std::string file = Owner->TempPath + "ansi.out";
        Buffer.SAVEANSI(file, 79, true);
        const std::vector<std::string> lines = FileLines(file);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The last line is added without a line end, unlike those before it.
            if (i + 1 < lines.size())
                Base->DOSTRINGLN(lines[i]);
            else
                Base->DOSTRING(lines[i]);
        }
        FILEERASE(file);
    } else {
        // A paragraph is a run of lines joined by their wrap flags; a blank
        // line after a wrapped one still starts a new paragraph.
        for (int32_t i = 1; i <= last; ++i) {
            std::string para = Buffer.GETLINETEXT(i);
            while (i <= last && Buffer.LineWrap[static_cast<std::size_t>(i - 1)] == 1 &&
                   !Buffer.ISBLANKLINE(i + 1)) {
                para += ' ';
                if (i < last) para += Buffer.GETLINETEXT(i + 1);
                ++i;
            }
            // A paragraph that begins with the control character 1 is stored as a control line
            // instead of visible text.
            if (!para.empty() && para[0] == '\x01')
                Base->DOKLUDGELN(para);
            else
                Base->DOSTRINGLN(para);
        }
    }

    // The signature needs the base's permission, a base that is not anonymous, and a user who has
    // switched it on and has lines stored.
    if (Signature && !(MBase_.Flags & MBANONYMOUS) && (MBase_.Flags & MBAUTOSIGS) && Owner &&
        Owner->User && Owner->User->ThisUser.SigUse != 0 && Owner->User->ThisUser.SigLines > 0) {
        const RECUSER& u = Owner->User->ThisUser;
        std::ifstream f(BBSCFG.DataPath.str() + "autosig.dat", std::ios::binary);
        Base->DOSTRINGLN("");
        // SigOffset is where this user's lines begin in the shared file. Each line is stored as a
        // length byte followed by that many characters.
        if (f && f.seekg(u.SigOffset)) {
            for (int n = 0; n < u.SigLines; ++n) {
                char len = 0;
                if (!f.get(len)) break;
                // The cast keeps lengths from 128 to 255 positive where char is signed. A stored
                // byte of 200 makes a 200-character line.
                std::string line(static_cast<uint8_t>(len), '\0');
                // A record cut short ends the signature, and the partial line is not added.
                if (!f.read(line.data(), static_cast<std::streamsize>(line.size()))) break;
                Base->DOSTRINGLN(line);
            }
        }
    }

    if (!Tagline.empty()) {
        Base->DOSTRINGLN("");
        Base->DOSTRINGLN("... " + Tagline);
    }

    if (TearOrigin && MBase_.NetType != 0) {
        Base->DOSTRINGLN("");
        Base->DOSTRINGLN(TearLine(MBase_.NetAddr > 1 && MBase_.QwkNetID > 0));
        std::string origin = " * Origin: " + GETORIGINLINE(MBase_);
        // The address is appended for netmail and for bases on a slot above 1. Other networked
        // bases show the origin text alone.
        if (MBase_.NetAddr > 1 || MBase_.NetType == 3)
            origin += " (" + ADDR2STR(Base->GETORIGADDR(), true) + ")";
        Base->DOSTRINGLN(origin);
    }
    // The tagline is member state and is used up by this call, so it does not carry over to the
    // next message.
    Tagline.clear();
}

// ---- The interactive post -------------------------------------------------------

void TMsgBase::POSTMESSAGE(bool Email, const std::string& Options, int32_t,
                           const std::string& Receiver, const std::string& Subject,
                           RECMESSAGEBASE Base, const std::string& Address) {
    // The null buffer selects the overload below, which then starts from empty text. Its result is
    // dropped here.
    POSTMESSAGE(Email, Options, nullptr, Receiver, Subject, Base, Address);
}

bool TMsgBase::POSTMESSAGE(bool Email, const std::string& Options, TAnsiBuffer* Given,
                           std::string Receiver, std::string Subject, RECMESSAGEBASE Base,
                           std::string Address) {
    // Ownership is taken before the first return, so the given buffer is freed on every way out.
    // The caller must not use or delete it afterwards.
    std::unique_ptr<TAnsiBuffer> owned(Given);
    if (!Owner || !Owner->User || !Owner->IO) return false;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    // The flag is read once and cleared at once, so an early return cannot leave it set for the
    // next post. While resumed is true, no second draft is saved.
    const bool resumed = ResumingDraft;
    ResumingDraft = false;

    RECECHOMAILADDR dest{};
    // E-mail goes to base number 0, whatever base was passed in. If that one cannot be loaded, the
    // emptied record makes the file name check below refuse the post.
    if (Email && !GETMBASEBYNUM(0, Base)) Base = RECMESSAGEBASE{};
    if (Base.FileName.empty()) {
        io.OUTFULLLN(s.GETPROMPT(110));
        return false;
    }
    if (!user.ACCESSNOGROUP(Base.PostACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(105));
        s.LOG(1, "No access to post in " + STRSTRIPMCI(Base.Name.str()));
        return false;
    }
    SETNODEACTION(s.GETPROMPT(349), false);

    bool priv = (Base.Flags & MBPRIVATE) || Base.NetType == 3;
    // Only a base that is not private by itself but permits private messages asks the question.
    if (!priv && (Base.Flags & MBPRIVREPLY)) priv = io.GETYN(s.GETPROMPT(513), false);

    bool forced = false;
    // Words are read until the first empty one, and a value given here replaces the matching
    // argument. Keywords are looked for in capitals, but the value is cut from the original word,
    // so its case survives.
    for (int n = 1;; ++n) {
        const std::string word = STRWORDGET(n, Options, ' ');
        if (word.empty()) break;
        const std::string up = STRUPPER(word);
        std::size_t at;
        if (up.find("/F") != std::string::npos)
            forced = true;
        else if ((at = up.find("/TO:")) != std::string::npos)
            Receiver = Blanks(word.substr(at + 4));
        else if ((at = up.find("/SUBJ:")) != std::string::npos)
            Subject = Blanks(word.substr(at + 6));
        else if ((at = up.find("/ADDR:")) != std::string::npos)
            Address = Blanks(word.substr(at + 6));
    }
    // On success this fills dest for the header. Text that does not parse is dropped, so a netmail
    // post asks for the address instead.
    if (!Address.empty() && !STR2ADDR(Address, dest)) Address.clear();

    if (Base.NetType == 2) {
        Receiver = "All";
    } else if (Base.NetType == 3) {
        if (Receiver.empty()) {
            io.OUTFULL(s.GETPROMPT(119));
            Receiver = io.GETINPUT(30, 30, 18, "");
        }
        if (!Receiver.empty() && Address.empty()) {
            // The lookup may hand back text that is no address. Clearing the receiver then ends
            // the post at the common check below.
            Address = NETMAILLOOKUP(false, Receiver, "");
            if (!STR2ADDR(Address, dest)) Receiver.clear();
        }
    } else if (priv) {
        const bool real = (Base.Flags & MBREALNAMES) != 0;
        if (Receiver.empty()) {
            io.OUTFULL(s.GETPROMPT(450));
            Receiver = io.GETINPUT(30, 30, 18, "");
            // A typed name is first matched against the users, by real name where the base uses
            // those. A name passed in by the caller skips this step.
            if (!Receiver.empty() && !user.SEARCHUSER(Receiver, real)) Receiver.clear();
        } else if (STRUPPER(Receiver) == "SYSOP") {
            Receiver = BBSCFG.FeedbackTo.str();
        }
        if (!Receiver.empty()) {
            std::string under = Receiver;
            for (char& c : under)
                if (c == ' ') c = '_';
            // The name is tried as written, then with underscores for blanks: "John Doe" may be
            // found as "John_Doe". The second search is skipped when there was no blank to change.
            // If neither is found, the private message is not written.
            if (user.FINDUSER(Receiver, false)) {
            } else if (under != Receiver && user.FINDUSER(under, false)) {
                Receiver = under;
            } else {
                Receiver.clear();
            }
            if (!Receiver.empty()) {
                io.PromptInfo[1] = Receiver;
                io.OUTFULLLN(s.GETPROMPT(108));
            }
        }
    } else if (Receiver.empty()) {
        io.OUTFULL(s.GETPROMPT(119));
        // In a public base the receiver need not be a user, and prompt 104 supplies the default
        // answer.
        Receiver = io.GETINPUT(30, 30, 18, s.GETPROMPT(104));
    }
    if (Receiver.empty() || Ending()) return false;

    while (Subject.empty() && !Ending()) {
        io.OUTFULL(s.GETPROMPT(120));
        Subject = io.GETINPUT(60, 70, 11, "");
        if (!Subject.empty()) break;
        // A blank subject cancels the post, unless /F was given. Then the question repeats until
        // there is an answer or the session ends.
        if (!forced) return false;
        io.OUTFULLLN(s.GETPROMPT(307));
    }
    if (Subject.empty()) return false;

    io.PromptInfo[1] = Receiver;
    // A buffer handed in is edited as it is, which is how existing text gets into the editor.
    if (!owned) owned = std::make_unique<TAnsiBuffer>(nullptr, io.ScreenCols, MaxTextLines);
    TAnsiBuffer& buffer = *owned;
    // Editing marks that unsaved text exists. It is what lets the check after the editor keep a
    // draft, so it has to be set before EDITOR runs.
    Editing = 1;
    DraftRequest = 0;
    bool posted = false;
    const bool saved = EDITOR(buffer, static_cast<uint8_t>(io.ScreenCols - 1), MaxTextLines,
                              forced, "msg_editor", Subject);
    if (saved) {
        io.OUTFULLLN(s.GETPROMPT(107));
        // Cleared before the write, because a failed write saves its own draft. Left set, the
        // check further down could save the same text again.
        Editing = 0;
        posted = WriteNewMessage(Email, Base, Receiver, Subject, priv, dest, buffer);
        if (!posted) {
            // Nothing was stored: the caller's text stays as a draft (a
            // resumed draft is still there as it was).
            if (!resumed) SAVEDRAFTMESSAGE(Base, Receiver, Subject, dest, buffer);
            io.OUTFULLLN(s.GETPROMPT(109));
        } else {
            io.OUTFULLLN(s.GETPROMPT(122));
        }
    } else {
        io.OUTFULLLN(s.GETPROMPT(109));
    }
    // Reached with Editing still set only when the editor ended without saving. The text is then
    // kept if the session is shutting down or a draft was requested, and thrown away otherwise.
    if (Editing && (s.ShutDown || DraftRequest) && !resumed)
        SAVEDRAFTMESSAGE(Base, Receiver, Subject, dest, buffer);
    Editing = 0;
    DraftRequest = 0;
    return posted;
}

// Writes the edited text as a new message; false when nothing was stored.
bool TMsgBase::WriteNewMessage(bool Email, const RECMESSAGEBASE& Base, const std::string& Receiver,
                               std::string Subject, bool Private, const RECECHOMAILADDR& Dest,
                               TAnsiBuffer& Buffer) {
    // Owner and User are used without a test here, as POSTMESSAGE has already checked them.
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TMSGBASEJAM* jam = nullptr;
    if (MBASEOPENCREATE(jam, Base, s.TempPath) != 0 || !jam) {
        s.LOGERROR("Unable to open: " + Base.Path.str() + Base.FileName.str());
        return false;
    }
    // Setting 1 tags coloured messages in every base, setting 2 only in networked ones. The search
    // looks at the very start of the subject, so one already tagged is not tagged twice.
    if (Buffer.HASCOLOR() &&
        (BBSCFG.AnsiPrefix == 1 || (BBSCFG.AnsiPrefix == 2 && Base.NetType != 0)) &&
        Subject.rfind("[ANSI]", 0) != 0)
        Subject = "[ANSI] " + Subject;
    ASSIGNMESSAGEDATA(jam, Base);
    jam->SETTO(Receiver);
    jam->SETSUBJ(Subject);
    // Replaces the value ASSIGNMESSAGEDATA took from the base, since the user may have asked for a
    // private message in a public base.
    jam->SETPRIV(Private);
    if (Base.NetType == 3) SETNETMAILDATA(*jam, Base, Dest);
    ADDMESSAGETEXT(Base, jam, Buffer, "", "", true, true, true);
    const uint16_t status = jam->WRITEMSG(DATEDT2UNIX(CURDATEDT()));
    // The number is fetched while the base is still open, for the log line further down.
    const int64_t number = jam->GETMSGNUM();
    jam->CLOSEMSGBASE();
    jam->DONE();
    if (status != 0) {
        s.LOGERROR("Unable to post to " + Base.Path.str() + Base.FileName.str() + " (" +
                   STRI2S(status) + ")");
        return false;
    }
    // Reached only after a successful write, so a failed post raises no mail flags and leaves the
    // counters alone.
    MESSAGEWRITTEN(Base);
    if (Email) {
        s.LOG(1, "Sent Email to " + Receiver);
        ++user.ThisUser.Emails;
        ++s.HistEmails;
        const uint16_t node = ISUSERONLINE(Receiver, s.NodeNum);
        if (node != 0) {
            // The prompt text has |&1 replaced by the sender's handle and |&2 by the subject. The
            // message text is prefixed with the node number and a semicolon, such as "3;" for node
            // 3.
            std::string note = STRREPLACE(s.GETPROMPT(465), "|&1", user.ThisUser.Handle.str());
            note = STRREPLACE(note, "|&2", Subject);
            SEND_NODE_MESSAGE(2, STRI2S(node) + ";" + note, 0);
        }
    } else {
        s.LOG(1, "Posted #" + STRI2S(number) + ": \"" + Subject + "\" to " +
                     STRSTRIPMCI(Base.Name.str()));
        ++user.ThisUser.Posts;
        ++s.HistPosts;
    }
    return true;
}

// ---- The non-interactive writers ------------------------------------------------

bool TMsgBase::SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::string& Sender,
                           const std::string& Receiver, const std::string& Subject,
                           const RECECHOMAILADDR& Dest, uint16_t Count) {
    // The body is taken from MsgText, entries 1 to Count, which the caller must have filled. This
    // writer also works without a session: the temp path is then empty and errors are not logged.
    TMSGBASEJAM* jam = nullptr;
    const std::string temp = Owner ? Owner->TempPath : std::string();
    if (MBASEOPENCREATE(jam, Base, temp) != 0 || !jam) {
        if (Owner) Owner->LOGERROR("Unable to open: " + Base.Path.str() + Base.FileName.str());
        return false;
    }
    jam->STARTNEWMSG();
    jam->SETLOCAL(true);
    // Worked out once, so the header, the MSGID and the origin line all carry the same address.
    const RECECHOMAILADDR orig = OriginAddress(Base, Dest);
    switch (Base.NetType) {
    case 0: jam->SETMAILTYPE(mmtLocal); break;
    case 3:
        jam->SETMAILTYPE(mmtNet);
        SETNETMAILDATA(*jam, Base, Dest);
        break;
    default: jam->SETMAILTYPE(mmtEcho); break;
    }
    if (Base.NetType != 0) jam->SETORIG(orig);
    jam->SETPRIV((Base.Flags & MBPRIVATE) || Base.NetType == 3);
    jam->SETDATETIME(CURDATEDT());
    jam->SETFROM(Sender);
    jam->SETTO(Receiver);
    jam->SETSUBJ(Subject);
    for (int32_t i = 1; i <= Count && i <= MaxTextLines; ++i) jam->DOSTRINGLN(MsgText[static_cast<std::size_t>(i)]);
    if (Base.NetType != 0) {
        // Bases tied to a QWK network get no MSGID or time zone line, but still get the tear and
        // origin lines.
        if (Base.QwkNetID <= 0) {
            jam->DOKLUDGELN("\x01MSGID: " + ADDR2STR(orig, true) + " " + MSGIDGENERATOR().GETID());
            jam->DOKLUDGELN("\x01TZUTC: " + GETTIMEZONESTR(false));
        }
        jam->DOSTRINGLN("");
        jam->DOSTRINGLN(TearLine(false));
        jam->DOSTRINGLN(" * Origin: " + GETORIGINLINE(Base) + " (" + ADDR2STR(orig, true) + ")");
    }
    const uint16_t status = jam->WRITEMSG(DATEDT2UNIX(CURDATEDT()));
    jam->CLOSEMSGBASE();
    jam->DONE();
    if (status != 0) {
        if (Owner)
            Owner->LOGERROR("Unable to post to " + Base.Path.str() + Base.FileName.str() + " (" +
                            STRI2S(status) + ")");
        return false;
    }
    // As with an interactive post, the mail flags are raised only once the message is stored.
    MESSAGEWRITTEN(Base);
    return true;
}

bool TMsgBase::SAVEMESSAGE(const RECMESSAGEBASE& Base, const std::string& Sender,
                           const std::string& Receiver, const std::string& Subject,
                           const RECECHOMAILADDR& Dest, TAnsiBuffer& Buffer) {
    // Copies the buffer into MsgText and passes the line count on, so whatever MsgText held in
    // those entries is overwritten.
    uint16_t count = 0;
    if (Buffer.HASCOLOR() && (Base.Flags & MBANSI) && Owner) {
        const std::string file = Owner->TempPath + "ansi.out";
        Buffer.SAVEANSI(file, 79, true);
        for (const std::string& line : FileLines(file)) {
            if (count >= MaxTextLines) break;
            // ANSI lines are cut at 132 characters and plain ones at 79, since colour codes take
            // up room without showing. The count is raised first, so the text starts at entry 1.
            MsgText[++count] = line.substr(0, 132);
        }
        FILEERASE(file);
    } else {
        Buffer.FINDLASTLINE();
        for (int32_t i = 1; i <= Buffer.LastLine && count < MaxTextLines; ++i)
            MsgText[++count] = Buffer.GETLINETEXT(i).substr(0, 79);
    }
    return SAVEMESSAGE(Base, Sender, Receiver, Subject, Dest, count);
}

void TMsgBase::POSTTEXTFILE(const std::string& Desc, bool MCI) {
    // Desc holds fields parted by semicolons: file, base index, sender, receiver, subject and
    // address.
    const std::string name = STRWORDGET(1, Desc, ';');
    RECECHOMAILADDR dest{};
    std::string addr = STRWORDGET(6, Desc, ';').substr(0, 79);
    if (addr.empty()) addr = "0:0/0";
    STR2ADDR(addr, dest);
    std::string file = BBSCFG.DataPath.str() + name;
    // The data folder is tried first, and then the name as a path of its own. If neither exists,
    // the error is logged and nothing is posted.
    if (name.empty() || !FILEEXIST(file)) file = name;
    if (name.empty() || !FILEEXIST(file)) {
        if (Owner) Owner->LOGERROR("PostTextFile: " + name + " not found");
        return;
    }
    RECMESSAGEBASE base{};
    if (GETMBASEBYINDEX(static_cast<int32_t>(STRS2I(STRWORDGET(2, Desc, ';'))), base) < 0) return;
    std::vector<std::string> lines = FileLines(file);
    if (lines.size() > static_cast<std::size_t>(MaxFileLines)) lines.resize(MaxFileLines);
    // Rounds up: 2500 lines give (2500 + 999) / 1000 = 3 parts. An empty file gives 0, so nothing
    // is posted.
    const std::size_t parts = (lines.size() + MaxTextLines - 1) / MaxTextLines;
    const std::string subject = STRWORDGET(5, Desc, ';');
    for (std::size_t p = 0; p < parts; ++p) {
        uint16_t count = 0;
        // Each part starts at its own multiple of 1000. For 2500 lines the third part takes
        // indexes 2000 to 2499 and stops at the end of the file.
        for (std::size_t i = p * MaxTextLines; i < lines.size() && count < MaxTextLines; ++i) {
            std::string line = lines[i].substr(0, 79);
            if (MCI && Owner && Owner->IO) line = Owner->IO->STRMCI(line);
            MsgText[++count] = line;
        }
        std::string subj = subject;
        // A file that needs several messages numbers them, as in "News (2/3)". The whole subject
        // is cut at 79 characters, so a very long one can lose its number.
        if (parts > 1) subj = (subj + " (" + STRI2S(p + 1) + "/" + STRI2S(parts) + ")").substr(0, 79);
        // The first failure ends the run, and the parts already stored stay in the base.
        if (!SAVEMESSAGE(base, STRWORDGET(3, Desc, ';'), STRWORDGET(4, Desc, ';'), subj, dest, count))
            return;
    }
}

// ---- E-mail ---------------------------------------------------------------------

void TMsgBase::CHECKEMAIL(const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    // Reading works on the current base members, so e-mail borrows them. Each return after this
    // point must call restore, or the user would be left in the e-mail base.
    const RECMESSAGEBASE keep = MBase;
    const int32_t keepNum = MBaseNum;
    auto restore = [&] {
        MBase = keep;
        MBaseNum = keepNum;
    };
    if (!GETMBASEBYNUM(0, MBase)) {
        restore();
        return;
    }
    MBaseNum = 0;
    // /SCAN only updates the totals and the new mail flag and shows nothing. /UNREAD limits the
    // list to unread messages.
    const bool scan = Has(Options, "/SCAN");
    const bool unreadOnly = Has(Options, "/UNREAD");
    user.EmailTotal = user.EmailNew = 0;
    if (!scan) {
        io.OUTFULLLN(s.GETPROMPT(123));
        io.BUFFLUSH();
        // /NOLIST goes straight to reading, with no listing and no question.
        if (Has(Options, "/NOLIST")) {
            READMESSAGES('E', "", "");
            io.OUTFULLLN(s.GETPROMPT(118));
            restore();
            return;
        }
    }
    // A base that cannot be opened leaves both totals at 0 and ends up as no mail.
    if (TMSGBASEJAM* jam = OpenBase(MBase)) {
        jam->SEEKFIRST(1);
        while (jam->SEEKFOUND() && !Ending()) {
            jam->MSGSTARTUP();
            if (user.ISTHISUSER(jam->GETTO())) {
                ++user.EmailTotal;
                const bool unread = !jam->ISRCVD();
                if (unread) ++user.EmailNew;
                if (!scan && (!unreadOnly || unread)) {
                    // The number shown counts listed messages only. With /UNREAD and a read
                    // message ahead of two unread ones, those two are shown as 1 and 2.
                    io.PromptInfo[1] = STRI2S(unreadOnly ? user.EmailNew : user.EmailTotal);
                    io.PromptInfo[2] = jam->GETFROM();
                    io.PromptInfo[3] = jam->GETSUBJ();
                    io.PromptInfo[4] = DATEDT2STR(jam->GETDATETIME(), user.ThisUser.DateType);
                    // The heading waits for the first listed message, so an empty list prints
                    // none.
                    if ((unreadOnly ? user.EmailNew : user.EmailTotal) == 1)
                        io.OUTFULLLN(s.GETPROMPT(125));
                    io.OUTFULLLN(s.GETPROMPT(126));
                }
            }
            jam->SEEKNEXT();
        }
        jam->CLOSEMSGBASE();
        jam->DONE();
    }
    s.NewMail = user.EmailNew > 0 ? 1 : 0;
    if (scan) {
        restore();
        return;
    }
    if ((unreadOnly ? user.EmailNew : user.EmailTotal) == 0) {
        io.OUTFULLLN(s.GETPROMPT(124));
    } else {
        io.PromptInfo[1] = STRI2S(user.EmailTotal);
        io.PromptInfo[2] = STRI2S(user.EmailNew);
        // Both totals are shown, and the default answer is Yes only when there is unread mail.
        if (io.GETYN(s.GETPROMPT(127), user.EmailNew > 0)) {
            READMESSAGES('E', "", "");
            if (!Ending()) io.OUTFULLLN(s.GETPROMPT(118));
        }
    }
    restore();
}

void TMsgBase::VIEWSENTEMAIL() {
    // The current base is saved and put back here too, also when the e-mail base cannot be loaded.
    const RECMESSAGEBASE keep = MBase;
    const int32_t keepNum = MBaseNum;
    if (GETMBASEBYNUM(0, MBase)) {
        MBaseNum = 0;
        READMESSAGES('B', "", "");
    }
    MBase = keep;
    MBaseNum = keepNum;
}

void TMsgBase::SENDMASSEMAIL() {
    if (!Owner || !Owner->User || !Owner->IO) return;
    TBBSCore& s = *Owner;
    TBBSUser& user = *s.User;
    TBBSIO& io = *s.IO;
    RECMESSAGEBASE base{};
    if (!GETMBASEBYNUM(0, base)) return;

    io.OUTFULL(s.GETPROMPT(387));
    // Way 1 picks users by an access condition, way 2 by typed names, and way 3 takes every user
    // who passes the default condition. Anything else leaves without sending.
    const char mode = static_cast<char>(io.ONEKEY("123Q", true));
    std::string condition = "^";
    std::vector<std::string> names;
    // Each user record is judged as the session's own, which is put back.
    auto matching = [&](bool SkipQwk, const std::function<void(const RECUSER&)>& Each) {
        // ACCESS judges the session's own user record, so each candidate is swapped in for the
        // test. The real record is back before Each runs, because the callbacks may use it, for
        // instance for the sender's handle.
        const RECUSER me = user.ThisUser;
        RECUSER u{};
        // Records are read from 1 until one cannot be fetched. Deleted users are passed over in
        // every mode.
        for (int32_t rec = 1; GETUSERBYREC(rec, u); ++rec) {
            if (u.Flags & UserDeleted) continue;
            if (SkipQwk && (u.Flags & UserQwkNetwork)) continue;
            user.ThisUser = u;
            const bool ok = user.ACCESS(condition);
            user.ThisUser = me;
            if (ok) Each(u);
        }
    };
    if (mode == '1') {
        io.OUTFULL(s.GETPROMPT(388));
        condition = io.GETINPUT(40, 40, 11, "");
        if (condition.empty()) return;
        io.OUTFULLLN(s.GETPROMPT(391));
        matching(true, [&](const RECUSER& u) {
            io.PromptInfo[1] = u.Handle.str();
            io.OUTFULLLN(s.GETPROMPT(392));
        });
        if (!io.GETYN(s.GETPROMPT(393), true)) return;
    } else if (mode == '2') {
        // Takes up to 25 names and stops at a blank one. A name that SEARCHUSER does not accept is
        // not added, and the question comes again.
        while (names.size() < 25 && !Ending()) {
            io.PromptInfo[1] = STRI2S(static_cast<int64_t>(names.size()));
            io.OUTFULL(s.GETPROMPT(390));
            std::string name = io.GETINPUT(30, 30, 18, "");
            if (name.empty()) break;
            if (user.SEARCHUSER(name, (base.Flags & MBREALNAMES) != 0))
                names.push_back(name.substr(0, 35));
        }
        if (names.empty()) return;
        io.OUTFULLLN(s.GETPROMPT(391));
        for (const std::string& n : names) {
            io.PromptInfo[1] = n;
            io.OUTFULLLN(s.GETPROMPT(392));
        }
        if (!io.GETYN(s.GETPROMPT(393), true)) return;
    } else if (mode != '3') {
        return;
    }

    io.OUTFULL(s.GETPROMPT(416));
    std::string subject = io.GETINPUT(60, 70, 11, "");
    if (subject.empty()) return;
    io.PromptInfo[1] = "Mass Mail";
    io.PromptInfo[2] = subject;
    // The text is written once, and this one buffer is the source for every receiver's message.
    TAnsiBuffer buffer(nullptr, io.ScreenCols, MaxTextLines);
    if (!EDITOR(buffer, static_cast<uint8_t>(io.ScreenCols - 1), MaxTextLines, false,
                "msg_editor", subject))
        return;
    io.OUTFULLLN(s.GETPROMPT(394));
    TMSGBASEJAM* jam = nullptr;
    if (MBASEOPENCREATE(jam, base, s.TempPath) != 0 || !jam) return;
    // Every failure is logged and counted; a base that refuses a write
    // refuses the rest, so the run stops there.
    int32_t failed = 0;
    bool stop = false;
    auto send = [&](const std::string& Receiver) {
        // After a refused write the remaining calls do nothing, so the user walk can run to its
        // end without trying again.
        if (stop) return;
        s.LOG(1, "Sending mass mail to " + Receiver);
        ASSIGNMESSAGEDATA(jam, base);
        // Replaces the sender chosen from the base's flags, so mass mail carries the handle even
        // in an anonymous or real-name base.
        jam->SETFROM(user.ThisUser.Handle.str());
        jam->SETTO(Receiver);
        jam->SETSUBJ(subject);
        ADDMESSAGETEXT(base, jam, buffer, "", "", true, true, true);
        const uint16_t status = jam->WRITEMSG(DATEDT2UNIX(CURDATEDT()));
        if (status == 0) {
            MESSAGEWRITTEN(base);
            return;
        }
        ++failed;
        s.LOGERROR("Unable to send mass mail to " + Receiver + " (" + STRI2S(status) + ")");
        stop = true;
    };
    if (mode == '2') {
        for (const std::string& n : names) send(n);
    } else {
        matching(false, [&](const RECUSER& u) { send(u.Handle.str()); });
    }
    // One open base serves the whole run, so it is closed only here, after the last receiver and
    // also after a failed write.
    jam->CLOSEMSGBASE();
    jam->DONE();
    if (failed > 0) s.LOGERROR("Mass mail: " + STRI2S(failed) + " message(s) not written");
}
