// TMSGBASEJAM: reading a message's header, subfields and text.

#include <algorithm>
#include <cstring>

#include "data/BBS_DATABASE.h"
#include "msgbase/BBS_MSGBASE_JAM.h"

namespace {

constexpr int32_t AddrTextMax = 128;

// How a subfield reads back: into a field of the object, or as a kludge
// line ^A + Keyword + data; Max is the longest data kept.
struct SubfieldReading {
    uint16_t ID;
    const char* Keyword;  // null: stored in a field, not a kludge line
    std::size_t Max;
};

constexpr SubfieldReading Readings[] = {
    {OADDRESS, nullptr, AddrTextMax}, {DADDRESS, nullptr, AddrTextMax},
    {SENDERNAME, nullptr, 65},        {RECEIVERNAME, nullptr, 65},
    {MSGID, "MSGID: ", 240},          {REPLYID, "REPLY: ", 240},
    {SUBJECT, nullptr, 100},          {PID, "PID: ", 240},
    {TRACE, "Via: ", 240},            {ENCLOSEDFREQ, "", 240},
    {FTSKLUDGE, "", 240},             {SEENBY2D, "SEEN-BY: ", 240},
    {PATH2D, "PATH: ", 240},          {FLAGS, "FLAGS: ", 240},
    {TZUTCINFO, "TZUTC: ", 65},
};

const SubfieldReading& ReadingOf(uint16_t ID) {
    for (const SubfieldReading& r : Readings)
        if (r.ID == ID) return r;
    static constexpr SubfieldReading Plain{FTSKLUDGE, "", 240};
    return Plain;  // unknown identifiers read as plain kludge lines
}

}  // namespace

void TMSGBASEJAM::ClearMessageFields() {
    MsgIdText.clear();
    ReplyText.clear();
    From.clear();
    To.clear();
    Subj.clear();
    Orig = {};
    Dest = {};
}

void TMSGBASEJAM::GETHEADER() {
    LastError = 0;
    LineOpen = false;
    ClearMessageFields();
    Prefix.clear();
    CurToCRC = 0xFFFFFFFFu;
    HdrBytes = 0;
    MsgNum = 0;
    std::memset(Buf.get(), 0, sizeof(MsgBuffer));
    if (!SEEKFOUND()) return;
    JAMINDEXTYPE r;
    if (!IdxRecord(Current, r) || r.HdrOffset == 0xFFFFFFFFu) return;
    const int32_t got = ReadAt(HdrFile, r.HdrOffset, Buf.get(), sizeof(MsgBuffer));
    if (got < 0) return;
    HdrBytes = got;
    HeaderOpen = OpenCount;
    MsgNum = Current;
    MsgDT = DATEUNIX2DT(Buf->Hdr.DateWritten);
    CurToCRC = r.ToCRC;
}

// A kludge line goes into the prefix only whole and with its CR: a line cut
// at the prefix's limit would swallow the first text line into a kludge.
// Once one does not fit, later ones are left out too, so the lines that are
// there keep their storage order without gaps.
void TMSGBASEJAM::AddPrefixLine(const std::string& Line) {
    if (PrefixFull || Prefix.size() + Line.size() + 1 > static_cast<std::size_t>(JamPrefixMax)) {
        PrefixFull = true;
        return;
    }
    Prefix += Line;
    Prefix += '\r';
}

void TMSGBASEJAM::GETSUBTEXT() {
    Prefix.clear();
    PrefixFull = false;
    // Only the bytes actually read are walked: a tosser may store more
    // subfield bytes than the buffer holds, and a damaged length must not
    // lead past them.
    const int64_t read = std::max<int64_t>(0, int64_t(HdrBytes) - int64_t(sizeof(JAMHEADERTYPE)));
    const int64_t end = std::min<int64_t>({read, int64_t(Buf->Hdr.SubfieldLen), JamSubfieldMax});
    int64_t at = 0;
    while (at + int64_t(sizeof(JAMSUBFIELDTYPE)) <= end) {
        JAMSUBFIELDTYPE head;
        std::memcpy(&head, Buf->Sub + at, sizeof(head));
        const int64_t data = at + int64_t(sizeof(head));
        if (data + int64_t(head.DatLen) > end) break;
        const SubfieldReading& how = ReadingOf(head.LoID);
        const std::string text(reinterpret_cast<const char*>(Buf->Sub + data),
                               std::min<std::size_t>(head.DatLen, how.Max));
        switch (head.LoID) {
        case OADDRESS: STR2ADDR(text, Orig); break;
        case DADDRESS: STR2ADDR(text, Dest); break;
        case SENDERNAME: From = text; break;
        case RECEIVERNAME: To = text; break;
        case SUBJECT: Subj = text; break;
        case MSGID: MsgIdText = text; break;
        case REPLYID: ReplyText = text; break;
        default: break;
        }
        if (how.Keyword) AddPrefixLine("\x01" + std::string(how.Keyword) + text);
        at = data + head.DatLen;
    }
}

void TMSGBASEJAM::MSGSTARTUP() {
    GETHEADER();
    GETSUBTEXT();
}

void TMSGBASEJAM::MSGTXTSTARTUP() {
    LineOpen = false;
    const int64_t offset = Buf->Hdr.TxtOffset;
    // A length that runs past the text file ends at its end.
    const int64_t size = TxtFile.IsOpen() ? std::max<int64_t>(TxtFile.FileSizeBytes(), 0) : 0;
    TextLast = std::min<int64_t>(offset + int64_t(Buf->Hdr.TxtLen), size) - 1;
    TextPos = Prefix.empty() ? offset : -int64_t(Prefix.size());
    TextCount = 0;
}

bool TMSGBASEJAM::SKIPKLUDGEPREFIX() {
    if (Buf->Hdr.TxtOffset > static_cast<uint32_t>(INT32_MAX)) return false;
    TextPos = Buf->Hdr.TxtOffset;
    return true;
}

std::string TMSGBASEJAM::GETRAWTEXT() {
    const int64_t offset = Buf->Hdr.TxtOffset;
    const int64_t size = TxtFile.IsOpen() ? std::max<int64_t>(TxtFile.FileSizeBytes(), 0) : 0;
    // A foreign or damaged length must not make us allocate what the file
    // does not hold.
    const int64_t length = std::min<int64_t>(Buf->Hdr.TxtLen, std::max<int64_t>(size - offset, 0));
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(std::min<int64_t>(length, INT32_MAX)), '\0');
    const int32_t got = ReadAt(TxtFile, offset, text.data(), static_cast<int32_t>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<int32_t>(got, 0)));
    return text;
}

bool TMSGBASEJAM::EOM() {
    if (TextPos < 0) return false;
    return !(int64_t(Buf->Hdr.TxtOffset) <= TextPos && TextPos <= TextLast);
}

void TMSGBASEJAM::RefillText(int64_t Pos) {
    TextStart = std::max<int64_t>(0, Pos - 80);
    TextCount = std::max<int32_t>(0, ReadAt(TxtFile, TextStart, Text.get(), JamTextBufSize));
}

char TMSGBASEJAM::GETCHAR() {
    if (TextPos < 0) {
        const char c = Prefix[Prefix.size() + TextPos];
        if (++TextPos == 0) TextPos = Buf->Hdr.TxtOffset;
        return c;
    }
    if (TextPos < TextStart || TextPos >= TextStart + TextCount) RefillText(TextPos);
    const int64_t at = TextPos++ - TextStart;
    return at >= 0 && at < TextCount ? Text[at] : '\0';
}

// Steps back over the character just read; from the first text byte that
// is back into the kludge prefix.
void TMSGBASEJAM::UngetChar() {
    if (TextPos == int64_t(Buf->Hdr.TxtOffset) && !Prefix.empty() && TextPos >= 0)
        TextPos = -1;
    else
        --TextPos;
}

std::string TMSGBASEJAM::GETNEXTLINE() {
    std::string line;
    while (!EOM()) {
        const char c = GETCHAR();
        if (c == '\r') break;
        line += c;
    }
    return line;
}

std::string TMSGBASEJAM::GETSTRING(int32_t Width) {
    const bool wrapped = LineOpen;
    LineOpen = true;
    std::string out;
    bool ended = false;
    bool skipped = false;
    std::size_t lastBlank = std::string::npos;
    int64_t afterBlank = 0;
    // The character read ahead is taken even when it was the last one of
    // the text, so a text without a final CR keeps its last character.
    bool have = !EOM();
    char c = have ? GETCHAR() : '\0';
    while (have && !ended && out.size() <= static_cast<std::size_t>(Width)) {
        const uint8_t b = static_cast<uint8_t>(c);
        if (b == 0 || b == 10 || b == 141) {
            // soft returns and line feeds carry no text
        } else if (b == 13) {
            ended = true;
            LineOpen = false;
        } else if (b == ' ' && out.empty() && wrapped && !skipped) {
            skipped = true;
        } else {
            if (b == ' ') {
                lastBlank = out.size();
                afterBlank = TextPos;
            }
            out += c;
        }
        if (!ended) {
            have = !EOM();
            if (have) c = GETCHAR();
        }
    }
    if (have && !ended && out.size() > static_cast<std::size_t>(Width)) {
        if (lastBlank != std::string::npos) {
            out.resize(lastBlank + 1);
            TextPos = afterBlank;
        } else {
            UngetChar();
        }
    }
    return out;
}

std::string TMSGBASEJAM::GETDATE() const { return DATEDT2STR(MsgDT, 1); }

std::string TMSGBASEJAM::GETTIME() const { return TIMEDT2STR(MsgDT, 0); }

int64_t TMSGBASEJAM::GETREPLYTO() const { return Buf->Hdr.ReplyTo; }
int64_t TMSGBASEJAM::GETREPLYFIRST() const { return Buf->Hdr.Reply1st; }
int64_t TMSGBASEJAM::GETREPLYNEXT() const { return Buf->Hdr.ReplyNext; }
