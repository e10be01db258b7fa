// TMsgBase: message text into a text buffer, the quote file msgtmp and the
// caller's drafts (docs/msgbase.md).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

constexpr char Sep = '\x01';  // field separator of draft .info lines

bool IsOrigin(const std::string& Line) {
    // " * Origin: " is 11 characters long, so the cut holds the marker with its blanks and
    // trimming leaves the bare marker to compare.
    return STRSTRIPB(Line.substr(0, 11), ' ') == "* Origin:";
}

// Kludge lines start with the same byte that separates the draft fields, so Sep serves both uses.
bool IsKludge(const std::string& Line) { return !Line.empty() && Line[0] == Sep; }

// The prefix a wrapped quote line carries onto the next: up to and including
// the last ">" within the first 20 characters, plus the blank after it.
std::string QuoteCarry(const std::string& S) {
    // Searching from the right keeps nested markers together: "AB>> text" gives "AB>> ". An empty
    // line starts at 0 and skips the loop.
    for (std::size_t i = std::min<std::size_t>(20, S.size()); i >= 1; --i) {
        if (S[i - 1] != '>') continue;
        return S.substr(0, i) + (i < S.size() && S[i] == ' ' ? " " : "");
    }
    return {};
}

}  // namespace

// Loads again from the start into a buffer four times as long until the text fits, so 500 lines
// become 2000. At MaxReaderLines the cut text is accepted. Buffer may be replaced, so pointers
// into the old one must not be kept across this call.
void TMsgBase::LOADWHOLEMESSAGE(TMSGBASEJAM*& Base, std::unique_ptr<TAnsiBuffer>& Buffer,
                                std::string& MSGIDText, std::string& REPLYText, bool Show,
                                bool Mark) {
    while (!LOADMESSAGETEXT(Base, *Buffer, 0, MSGIDText, REPLYText, Show, Mark) &&
           Buffer->Lines < MaxReaderLines)
        Buffer = std::make_unique<TAnsiBuffer>(nullptr, Buffer->Width,
                                               std::min<int32_t>(Buffer->Lines * 4, MaxReaderLines));
}

// Fills Buffer in three passes: the body is wrapped to the width, the kludge lines are put on top,
// then all lines are coloured and the two IDs picked out. Returns false only when something didn't
// fit; a null base or a message without body text counts as whole.
bool TMsgBase::LOADMESSAGETEXT(TMSGBASEJAM*& Base, TAnsiBuffer& Buffer, int16_t Width,
                               std::string& MSGIDText, std::string& REPLYText, bool Show,
                               bool Mark) {
    int width = Width;
    // A width under 40, such as the 0 from LOADWHOLEMESSAGE, means the caller's screen width, or
    // 80 without a session. The clamp then keeps it inside the buffer.
    if (width < 40) width = Owner && Owner->IO ? Owner->IO->ScreenCols : 80;
    width = std::clamp<int>(width, 1, Buffer.Width);
    MSGIDText.clear();
    REPLYText.clear();
    TextHasAnsi = false;
    Buffer.CLEAR();
    Buffer.Attr = MBase.ColText;
    if (!Base) return true;
    Base->MSGTXTSTARTUP();
    if (!Base->SKIPKLUDGEPREFIX()) return true;
    // Lines start out marked as wrapped; a carriage return in the text clears the mark for the
    // line it ends.
    std::fill(Buffer.LineWrap.begin(), Buffer.LineWrap.end(), 1);

    while (!Base->EOM()) {
        const char c = Base->GETCHAR();
        // Line feeds in the text are dropped because one is supplied after each carriage return
        // below; keeping them would double the line spacing.
        if (c == '\n') continue;
        // From the first escape on, wrapping is off for the rest of the message: moving text
        // between lines would upset its cursor positioning. The flag outlives the call and
        // EXPORTQUOTEDATA reads it.
        if (c == 27) TextHasAnsi = true;
        // The character would land in the last column, so the line is split now. This needs a
        // following line, hence the test on CurY.
        if (Buffer.CurX == width && c != '\r' && !TextHasAnsi && Buffer.CurY < Buffer.Lines) {
            std::string s = Buffer.GETLINETEXT(Buffer.CurY);
            const std::size_t quote = s.find('>');
            std::string carry;
            // The pending character joins the line before the split so that its word moves as a
            // whole. A blank at the break is dropped.
            if (c != ' ') s += c;
            // Only a quote marker near the start makes the next line a quote.
            if (quote == std::string::npos || quote + 1 < 5) carry = QuoteCarry(s);
            std::string rest;
            STRWRAP(s, rest, width);
            rest = carry + rest;
            Buffer.SETLINETEXT(Buffer.CurY, s);
            Buffer.CurY++;
            Buffer.SETLINETEXT(Buffer.CurY, rest);
            // Typing goes on right behind the carried text: 6 characters put the cursor in column
            // 7, capped at the wrap width.
            Buffer.CurX = static_cast<uint16_t>(std::min<std::size_t>(rest.size() + 1, width));
            continue;
        }
        if (c == '\r') Buffer.LineWrap[Buffer.CurY - 1u] = 0;
        const char lf = '\n';
        if (Buffer.PROCESSBUF(&c, 1)) break;
        if (c == '\r' && Buffer.PROCESSBUF(&lf, 1)) break;
    }
    // Stopped with text left and every line used: the buffer is too small.
    bool whole = Base->EOM() || Buffer.CurY < Buffer.Lines;
    // INSERTLINE and the colouring loop work up to LastLine, so it must cover the line the cursor
    // stopped on.
    Buffer.LastLine = std::max(Buffer.LastLine, Buffer.CurY);

    // The kludge lines go on top, in the order the header holds them.
    Base->MSGTXTSTARTUP();
    int32_t at = 1;
    while (Base->INKLUDGEPREFIX() && !Base->EOM()) {
        const std::string line = Base->GETNEXTLINE();
        if (!IsKludge(line)) continue;
        // With every line in use there is no room for another, so the result is false even if the
        // body itself fitted.
        if (Buffer.LastLine >= Buffer.Lines) whole = false;
        Buffer.INSERTLINE(at);
        const uint8_t attr = Buffer.Attr;
        Buffer.Attr = MBase.ColText;
        Buffer.SETLINETEXT(at, line);
        Buffer.Attr = attr;
        ++at;
    }

    for (int32_t i = 1; i <= Buffer.LastLine;) {
        const std::string line = Buffer.GETLINETEXT(i);
        if (IsKludge(line)) {
            // The marker byte, "MSGID", the colon and a blank make 8 characters; the ID is what
            // follows. It is taken before the line can be removed, so the callers get both IDs
            // even when Show is off.
            if (line.compare(1, 5, "MSGID") == 0) MSGIDText = line.size() > 8 ? line.substr(8) : "";
            else if (line.compare(1, 5, "REPLY") == 0) REPLYText = line.size() > 8 ? line.substr(8) : "";
            if (!Show) {
                Buffer.REMOVELINE(i);
                // The next line has moved up into this place, so i must stay.
                continue;
            }
            // Once marked, the line no longer passes IsKludge, so code that still has to recognise
            // kludge lines must load with Mark off.
            if (Mark) Buffer.Cell(1, i)->Ch = '@';
            Buffer.SETLINECOLOR(MBase.ColKludge, i);
        } else if (line.rfind("--- ", 0) == 0) {
            Buffer.SETLINECOLOR(MBase.ColTear, i);
        } else if (IsOrigin(line)) {
            Buffer.SETLINECOLOR(MBase.ColOrigin, i);
        } else if (ISQUOTEDTEXT(line)) {
            Buffer.SETLINECOLOR(MBase.ColQuote, i);
        }
        ++i;
    }
    Buffer.FINDLASTLINE();
    return whole;
}

// Takes out the kludge lines and each tear line directly followed by an origin line. A tear or
// origin line standing alone is kept as ordinary text.
void TMsgBase::REMOVEECHODATA(TAnsiBuffer& Buffer) {
    int32_t tear = -1;
    for (int32_t i = 1; i <= Buffer.LastLine && Buffer.LastLine > 0;) {
        const std::string line = Buffer.GETLINETEXT(i);
        if (IsKludge(line)) {
            Buffer.REMOVELINE(i);
        } else if (line.rfind("--- ", 0) == 0) {
            tear = i++;
        } else if (i == tear + 1 && IsOrigin(line)) {
            Buffer.REMOVELINE(tear);
            Buffer.REMOVELINE(tear);
            i = tear;
        } else {
            ++i;
        }
    }
}

void TMsgBase::EXPORTQUOTEDATA(TMSGBASEJAM*) {
    if (!Owner || !MsgBase) return;
    TBBSCore& s = *Owner;
    // Cut to four characters: "AB" gives "AB> ", while three initials give "ABC>" without the
    // blank.
    const std::string prefix = (STRINITIALS(MsgBase->GETFROM()) + "> ").substr(0, 4);
    const DATETIME when = MsgBase->GETDATETIME();
    std::string head = s.GETPROMPT(464);
    head = STRREPLACE(head, "|&1", FORMATDATE(when, "DD NNN YYYY"));
    head = STRREPLACE(head, "|&2", MsgBase->GETFROM());
    head = STRREPLACE(head, "|&3", prefix);
    head = STRREPLACE(head, "|&4", TIMEDT2STR(when, 1));

    TAnsiBuffer buffer(nullptr, 80, 1000);
    std::string id, reply;
    // Mark is off so that kludge lines keep their first byte and the loop below can still tell
    // them apart.
    LOADMESSAGETEXT(MsgBase, buffer, 80, id, reply, ShowKludges, false);

    std::string out = head + "\n \n";
    // One blank, up to four characters of prefix and at most 75 of text keep a quoted line within
    // 80 columns.
    auto write = [&](const std::string& Text) { out += " " + prefix + Text + "\n"; };
    std::string carry;
    bool kludgeCarry = false;
    for (int32_t i = 1; i <= buffer.LastLine; ++i) {
        std::string line = buffer.GETLINETEXT(i);
        const bool kludge = IsKludge(line);
        if (kludge) line[0] = '@';
        // Lines that are already quotes, and messages with escape sequences, are cut instead of
        // rewrapped; joining them would mix quote levels or break the layout.
        if (ISQUOTEDTEXT(line) || TextHasAnsi) {
            write(line.substr(0, 75));
            continue;
        }
        if (!carry.empty()) {
            // A blank line ends the paragraph, so the waiting remainder is written before it and
            // not pulled into the next paragraph.
            if (line.empty()) {
                write(STRSTRIPB(carry, ' '));
                write("");
                carry.clear();
                continue;
            }
            // The rest of a kludge line gets a line of its own; the rest of ordinary text goes in
            // front of the next line, so the paragraph flows on.
            if (kludgeCarry) {
                write(carry);
                line = STRSTRIPL(line, ' ');
            } else {
                line = STRSTRIPL(carry, ' ') + line;
            }
        }
        const bool split = STRWRAP(line, carry, 74) > 0;
        kludgeCarry = kludge && !carry.empty();
        // The blank keeps the last carried word apart from the first word of the line it will be
        // joined to.
        if (split) carry += ' ';
        write(line.substr(0, 75));
    }
    if (!carry.empty()) write(carry.substr(0, 75));

    // Whole or not at all: an editor must never quote half a message.
    const std::string file = s.TempPath + "msgtmp";
    const std::string work = file + ".new";
    {
        std::ofstream f(work, std::ios::binary | std::ios::trunc);
        if (!f) return;
        f << out;
        // A failed write, on a full disk for example, removes the work file and leaves an earlier
        // msgtmp as it was. The block closes the stream before the rename.
        if (!f.flush()) {
            f.close();
            FILEERASE(work);
            return;
        }
    }
    if (FILERENAME(work, file) != 0) FILEERASE(work);
}

// ---- Drafts -----------------------------------------------------------------

namespace {

std::string DraftFile(const std::string& Name, const char* Ext) {
    return BBSCFG.DataPath.str() + Name + Ext;
}

// Creates Name's .info only when no such file exists, so a second draft in
// the same second never overwrites the first.
bool CreateInfo(const std::string& Name, const std::string& Line) {
    const int fd = ::open(DraftFile(Name, ".info").c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FilePermShared);
    // errno is left as open set it; SAVEDRAFTMESSAGE reads it to tell a taken name from a real
    // failure.
    if (fd < 0) return false;
    const std::string text = Line + "\n";
    const bool ok = WRITEALL(fd, text);
    ::close(fd);
    // A half-written .info would later be read as a draft, so it is removed.
    if (!ok) FILEERASE(DraftFile(Name, ".info"));
    return ok;
}

std::string FirstLine(const std::string& File) {
    std::vector<std::string> lines;
    // A single NUL stands for an unreadable file, which keeps it apart from a file that is merely
    // empty.
    if (!READTEXTLINES(File, lines)) return std::string(1, '\0');
    return lines.empty() ? std::string() : lines[0];
}

}  // namespace

void TMsgBase::SAVEDRAFTMESSAGE(const RECMESSAGEBASE& Base, const std::string& Receiver,
                                const std::string& Subject, const RECECHOMAILADDR& Address,
                                TAnsiBuffer& Buffer) {
    if (!Owner || !Owner->User) return;
    TBBSCore& s = *Owner;
    s.LOG(1, "Saved draft message: " + STRSTRIPMCI(Base.Name.str()));
    const std::string stem = "draft_" + STRI2S(s.User->ThisUser.PermIdx) + "_";
    const uint32_t now = CURDATEUNIX();
    // Six fields: base index, echo tag, time, receiver, subject and address. The readers pick them
    // by position, so a new field may only go at the end and with VIEWDRAFTMESSAGES adjusted.
    const std::string line = STRI2S(Base.Index) + Sep + Base.EchoTag.str() + Sep + STRI2S(now) +
                             Sep + Receiver + Sep + Subject + Sep + ADDR2STR(Address, true);
    // Names go by the second: when this second's name is taken, the next
    // free one is used.
    std::string name;
    for (uint32_t t = now; t < now + 3600; ++t) {
        const std::string candidate = stem + FORMATDATE(DATEUNIX2DT(t), "YYMMDDHHIISS");
        if (CreateInfo(candidate, line)) {
            name = candidate;
            break;
        }
        // Only a taken name is worth another try, up to 3600 seconds ahead; any other error gives
        // up at once.
        if (errno != EEXIST) return;
    }
    if (name.empty()) return;
    const std::string quote = s.TempPath + "msgtmp";
    if (FILEEXIST(quote)) FILECOPY(quote, DraftFile(name, ".quote"), false);
    if (Buffer.HASCOLOR())
        Buffer.SAVEANSI(DraftFile(name, ".text"), 0, true);
    else
        Buffer.SAVEASCII(DraftFile(name, ".text"));
}

std::vector<std::string> TMsgBase::LoadDrafts() {
    std::vector<std::string> list;
    DraftCount = 0;
    if (!Owner || !Owner->User) return list;
    // The underscore after the user number keeps user 1 from matching the drafts of user 12.
    const std::string mask = "draft_" + STRI2S(Owner->User->ThisUser.PermIdx) + "_*.info";
    std::error_code ec;
    // With the error code passed in, a folder that can't be opened gives an empty list, not an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(BBSCFG.DataPath.str(), ec)) {
        const std::string file = e.path().filename().string();
        if (!WILDMATCH(mask, file, false)) continue;
        ++DraftCount;
        list.push_back(file.substr(0, file.size() - 5));
    }
    // Directory order is arbitrary; the names carry the time from year down to second, so sorting
    // puts the oldest draft first.
    std::sort(list.begin(), list.end());
    return list;
}

// N must be a valid position. The name is the first field of the entry, and the entries behind N
// move down by one.
void TMsgBase::DeleteDraft(std::vector<std::string>& List, std::size_t N) {
    const std::string name = STRWORDGET(1, List[N], Sep);
    for (const char* ext : {".info", ".text", ".quote"}) FILEERASE(DraftFile(name, ext));
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(N));
}

// Takes the full entry built by VIEWDRAFTMESSAGES. The name comes first, so each .info field sits
// one place further on: index 2, tag 3, time 4, receiver 5, subject 6, address 7.
bool TMsgBase::ResumeDraft(const std::string& Entry) {
    RECMESSAGEBASE base{};
    const int32_t num = GETMBASEBYINDEX(static_cast<int32_t>(STRS2I(STRWORDGET(2, Entry, Sep))), base);
    if (num < 0) return false;
    const std::string name = STRWORDGET(1, Entry, Sep);
    const std::string quote = DraftFile(name, ".quote");
    if (FILEEXIST(quote)) FILECOPY(quote, Owner->TempPath + "msgtmp", false);
    auto buffer = std::make_unique<TAnsiBuffer>(nullptr, Owner->IO->ScreenCols, 1000);
    buffer->LOADFILE(DraftFile(name, ".text"), false);
    ResumingDraft = true;
    // release gives the buffer away for good: nothing here frees it after the call. The flag is
    // set around this call only.
    const bool posted = POSTMESSAGE(num == 0, "", buffer.release(), STRWORDGET(5, Entry, Sep),
                                    STRWORDGET(6, Entry, Sep), base,
                                    STRWORDGET(7, Entry, Sep).substr(0, 30));
    ResumingDraft = false;
    return posted;
}

// Mode 0 opens the list directly, mode 1 asks first and only when drafts exist; other modes just
// refresh DraftCount.
void TMsgBase::VIEWDRAFTMESSAGES(uint8_t Mode) {
    if (!Owner || !Owner->User || !Owner->IO) {
        DraftCount = 0;
        return;
    }
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    std::vector<std::string> list = LoadDrafts();
    if (Mode == 1) {
        if (DraftCount <= 0 || !io.GETYN(s.GETPROMPT(535), false)) return;
    } else if (Mode != 0) {
        return;
    }
    for (std::size_t n = 0; n < list.size();) {
        const std::string info = FirstLine(DraftFile(list[n], ".info"));
        if (info == std::string(1, '\0')) {
            // An unreadable .info only drops the draft from this listing; its files stay on disk.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        RECMESSAGEBASE base{};
        const int32_t index = static_cast<int32_t>(STRS2I(STRWORDGET(1, info, Sep)));
        const std::string tag = STRUPPER(STRWORDGET(2, info, Sep)).substr(0, 80);
        // A draft whose base is gone or carries another echo tag now has
        // nowhere to go.
        if (index == 0 || GETMBASEBYINDEX(index, base) < 0 ||
            (!tag.empty() && tag != STRUPPER(base.EchoTag.str()))) {
            list[n] += Sep;
            DeleteDraft(list, n);
            continue;
        }
        // The base name is added last, as field 8, for the listing below.
        list[n] = list[n] + Sep + info + Sep + base.Name.str();
        ++n;
    }
    if (list.empty()) {
        io.OUTFULLLN(s.GETPROMPT(536));
        return;
    }
    while (!Ending()) {
        io.OUTFULLLN(s.GETPROMPT(532));
        for (std::size_t n = 0; n < list.size(); ++n) {
            const DATETIME saved = DATEUNIX2DT(static_cast<uint32_t>(STRS2I(STRWORDGET(4, list[n], Sep))));
            io.PromptInfo[1] = STRI2S(static_cast<int64_t>(n) + 1);
            io.PromptInfo[2] = FORMATDATE(saved, "DD NNN YYYY");
            io.PromptInfo[3] = FORMATDATE(saved, "hh:II AA");
            io.PromptInfo[4] = STRWORDGET(5, list[n], Sep);
            io.PromptInfo[5] = STRWORDGET(6, list[n], Sep);
            io.PromptInfo[6] = STRWORDGET(8, list[n], Sep);
            io.OUTFULLLN(s.GETPROMPT(533));
        }
        const int32_t count = static_cast<int32_t>(list.size());
        io.PromptInfo[1] = STRI2S(count);
        io.OUTFULL(s.GETPROMPT(534));
        const uint8_t key = io.ONEKEYRANGE("DQ", 1, count);
        if (key == 'Q' || Ending()) return;
        if (key == 'D') {
            io.OUTFULL(s.GETPROMPT(537));
            // ONEKEYRANGE gives 0 when a number was entered and leaves it in RangeValue; 'Q' drops
            // the deletion and shows the list again.
            if (io.ONEKEYRANGE("Q", 1, count) == 0 && io.RangeValue >= 1 && io.RangeValue <= count)
                DeleteDraft(list, static_cast<std::size_t>(io.RangeValue - 1));
            if (list.empty()) return;
            continue;
        }
        if (key == 0 && io.RangeValue >= 1 && io.RangeValue <= count) {
            const std::size_t n = static_cast<std::size_t>(io.RangeValue - 1);
            // Only a stored message uses the draft up.
            if (ResumeDraft(list[n])) DeleteDraft(list, n);
            if (list.empty()) return;
        }
    }
}
