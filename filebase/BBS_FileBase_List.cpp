// FL: the file lister. One paging engine over a base's .dir/.des with two
// faces: a scrolling list with a page prompt (plain text, or callers who
// chose it) and a full-screen lightbar list drawn into the base's template
// display file. The new-file scan and the file search run it base by base.

#include <algorithm>
#include <array>
#include <memory>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "filebase/BBS_FileBase.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// The page table's size: a page ends after its 30th file line.
constexpr uint8_t PageMax = 30;

constexpr uint8_t KeyEnterCode = 13;
constexpr uint8_t KeyEscapeCode = 27;

// Screen marks of the lightbar template.
constexpr std::size_t MarkFirst = 1, MarkLast = 2, MarkStatus = 3, MarkBatch = 4,
                      MarkPercent = 5, MarkBar = 6;

// One file line on the page. Record is its zero-based number in .dir, for reading it again; Row is
// where the bar and a mouse click find it; Flags lets ViewArchive test download access without
// another read.
struct TPageEntry {
    std::string Name;
    int64_t Record = 0;
    uint16_t Row = 0;
    bool Queued = false;
    uint8_t Flags = 0;
};

// Pages through files of differing height. A page starts at TopRecord with FirstLine of its lines
// already shown earlier; DRAWPAGE fills it and leaves LastRecord and LineOfFile where it stopped;
// NEXTPAGE makes those the next start, and PREVPAGE works the start out by walking back.
// F.CurrentFile is the shared work record: ReadRecord fills it, and OKFILE, DescLines and the
// queue methods read it, so the right record must be loaded before they are called.
class TFileLister {
public:
    TFileLister(TFileBase& Files, uint8_t Mode, std::string Data)
        : F(Files), S(*Files.Owner), IO(*S.IO), U(*S.User), Mode(Mode), Data(std::move(Data)) {}

    std::unique_ptr<TFileBuffer> Dir, Des;
    // 0 when nothing was listed, 1 when the caller quit, 2 when the list ran to its end or the
    // caller moved on to the next base.
    uint8_t Result = 0;

    void AsciiList();
    void AnsiList();

private:
    TFileBase& F;
    TBBSCore& S;
    TBBSIO& IO;
    TBBSUser& U;
    uint8_t Mode;
    std::string Data;

    bool Lightbar = false;
    uint16_t Page = 0;
    int64_t TopRecord = 0;
    // Lines of the top file that earlier pages showed; 0 starts with its file line. With 3, the
    // file line and two description lines are behind, and the page opens with the third.
    int32_t FirstLine = 0;
    int64_t LastRecord = 0;
    // Lines of the current file dealt with so far, 0 between files. With n description lines, n +
    // 1 means all but the uploader line is shown, and n + 2 that the uploader line was tried and
    // did not fit.
    int32_t LineOfFile = 0;
    int32_t PageHeight = 1;
    uint16_t FrameBottom = 0;  // the last row the template drew on
    int32_t LinesOnPage = 0;
    uint8_t Entries = 0;
    std::array<TPageEntry, PageMax + 1> Entry{};  // [1..30]
    uint8_t Bar = 1;
    bool AtEnd = false;
    // Set by the first line shown and never cleared: it tells an empty list from a filled one, and
    // whether the lightbar frame has been drawn.
    bool Found = false;
    // The page ended before a file whose first line is not on it, so that file, LastRecord, opens
    // the next page.
    bool PageFullEarly = false;
    // Lines are counted but not printed; the End key uses it to run through the pages.
    bool Silent = false;
    bool HeaderPending = false;
    std::string TplFile, TplDesc1, TplDescN, TplUploader, TplBarOn, TplBarOff;

    bool Ending() const { return S.ShutDown != 0; }
    bool Shows() const { return (F.CurrentBase.Flags & FBSHOWUPLOADER) != 0; }
    bool IsSysop() { return U.ACCESS(F.CurrentBase.SysopACS.str()); }
    const RECSCREENINFO& Mark(std::size_t N) const { return IO.ScreenInfo[N]; }

    bool ReadRecord(int64_t N, bool Backwards);
    // The description lines of CurrentFile, read from its offset.
    std::vector<std::string> DescLines(bool Backwards);
    int QueueIndex(const std::string& Name) const;
    // Files of the first Upto records that this list shows: the page
    // prompt's counts then agree with a mask or hidden files.
    int64_t CountListed(int64_t Upto);
    // Records read up to the end of the page, the last one counted when any
    // of it is on the page: the last page shows them all.
    int64_t RecordsShown() {
        // If the page stops because record 6 does not fit, records 0 to 5 were dealt with and the
        // count is 6; if part of record 6 is on the page, it is 7.
        return std::min(PageFullEarly ? LastRecord : LastRecord + 1, Dir->FILESIZERECORD());
    }

    bool OKFILE(bool Backwards);
    std::string GETFILELISTSIZE(const std::string& Words) const;
    bool SHOWTEXT(const std::string& Text);
    void HEADERCHECK();
    void NEXTPAGE();
    void PREVPAGE();
    void DRAWPAGE();
    void FULLREDRAW();
    void CLEARWINDOW();
    void UPDATEBATCH();
    void PRINTMESSAGE(uint16_t Prompt);
    void BAROFF();
    void BarValues(uint8_t Number);
    void DOEDITOR();
    void ViewArchive(const TPageEntry& E);
    // False when the caller was refused (the message is on the screen).
    bool AsciiFlag(int32_t Number);
    void AnsiFlag(bool Advance);
    void AddToQueue(TPageEntry& E);
    void RemoveFromQueue(TPageEntry& E);
};

bool TFileLister::ReadRecord(int64_t N, bool Backwards) {
    if (N < 0) return false;
    if (Backwards)
        Dir->SEEKRECORDBACK(N);
    else
        Dir->SEEKRECORD(N);
    return Dir->READRECORD(&F.CurrentFile);
}

// Each line in .des is a length byte followed by that many characters. A short read ends the list
// or cuts its last line, so the result may hold fewer lines than DescLines says.
std::vector<std::string> TFileLister::DescLines(bool Backwards) {
    std::vector<std::string> lines;
    const RECFILELIST& rec = F.CurrentFile;
    if (rec.DescLines == 0 || rec.DescPtr < 0) return lines;
    if (Backwards)
        Des->SEEKRAWBACK(rec.DescPtr, 1024);
    else
        Des->SEEKRAW(rec.DescPtr);
    for (int i = 0; i < rec.DescLines && !Des->EOF_(); ++i) {
        uint8_t len = 0;
        if (Des->READBLOCK(&len, 1) != 1) break;
        std::string text(len, '\0');
        const int32_t got = len ? Des->READBLOCK(text.data(), len) : 0;
        text.resize(static_cast<std::size_t>(std::max(got, 0)));
        lines.push_back(text);
    }
    return lines;
}

// Queue slots run from 1, which leaves 0 free to mean not queued.
int TFileLister::QueueIndex(const std::string& Name) const {
    for (int i = 1; i <= F.BatchCount && i <= BatchMax; ++i)
        if (F.BatchQueue[static_cast<std::size_t>(i)].FileName.str() == Name) return i;
    return 0;
}

// OKFILE reads CurrentFile, so the walk overwrites it; the record and the stream position are put
// back at the end. Each call reads from the first record on.
int64_t TFileLister::CountListed(int64_t Upto) {
    const RECFILELIST kept = F.CurrentFile;
    const int64_t at = Dir->FILEPOSRECORD();
    int64_t count = 0;
    Dir->SEEKRECORD(0);
    for (int64_t n = 0; n < Upto && !Ending() && Dir->READRECORD(&F.CurrentFile); ++n)
        if (OKFILE(false)) ++count;
    F.CurrentFile = kept;
    Dir->SEEKRECORD(at);
    return count;
}

// Access first, then the Mode test. Each state flag needs its own ACS, so a file both offline and
// failed must pass two, and a deleted file is never shown. Backwards only chooses how the
// description is sought.
bool TFileLister::OKFILE(bool Backwards) {
    const RECFILELIST& rec = F.CurrentFile;
    if (rec.Flags & FDIRDELETED) return false;
    if ((rec.Flags & FDIROFFLINE) && !U.ACCESS(BBSCFG.SeeOfflineACS.str())) return false;
    if ((rec.Flags & FDIRINVALID) && !U.ACCESS(BBSCFG.SeeUnvalidatedACS.str())) return false;
    if ((rec.Flags & FDIRFAILED) && !U.ACCESS(BBSCFG.SeeFailedACS.str())) return false;
    switch (Mode) {
    // The menu hands the mask over in upper case, and names on disk keep
    // the uploader's case: match without regard to it.
    case 1: return Data.empty() || WILDMATCH(Data, rec.FileName.str(), true);
    // Mode 2 relies on the caller having loaded CurrentScan for this base. A file dated exactly
    // LastNew still counts as new.
    case 2: return rec.DateTime >= F.CurrentScan.LastNew;
    case 3: {
        // Name and description lines are joined with blanks, so a search text can match across a
        // line break. Only this text is put in upper case here, not Data.
        std::string text = rec.FileName.str() + " ";
        for (const std::string& line : DescLines(Backwards)) text += line + " ";
        return PATTERNSEARCH(STRUPPER(STRSTRIPPIPEFONT(text)), Data);
    }
    default: return true;
    }
}

// The first three words stand in for the size, in this order of precedence: offline, failed,
// unvalidated.
std::string TFileLister::GETFILELISTSIZE(const std::string& Words) const {
    const RECFILELIST& rec = F.CurrentFile;
    if (rec.Flags & FDIROFFLINE) return STRWORDGET(1, Words, ' ');
    if (rec.Flags & FDIRFAILED) return STRWORDGET(2, Words, ' ');
    if (rec.Flags & FDIRINVALID) return STRWORDGET(3, Words, ' ');
    return TRANSLATESIZE(Words, static_cast<uint32_t>(rec.Size));
}

// False means the page is full and nothing was printed or counted. A call counts as one row
// whatever the text's width, and it counts in silent mode too, so paging comes out the same.
bool TFileLister::SHOWTEXT(const std::string& Text) {
    if (LinesOnPage >= PageHeight) return false;
    ++LineOfFile;
    ++LinesOnPage;
    if (!Silent) IO.OUTFULLLN(Text);
    Found = true;
    return true;
}

// Called just before a page's first line, not at its start, so a list in which no file passes
// OKFILE draws no header and no frame.
void TFileLister::HEADERCHECK() {
    if (!Lightbar) {
        if (!HeaderPending) return;
        HeaderPending = false;
        if (BBSCFG.FileShowHeader == 0 && Page != 1) {
            // The blank line goes out before PausePtr is set, so it does not count against the
            // page.
            IO.OUTRAWLN("");
            IO.PausePtr = 1;
        } else {
            IO.PausePtr = 1;
            IO.OUTFULLLN(S.GETPROMPT(41));
        }
        // The header's own lines come off the page; a page is never empty.
        PageHeight = std::max<int32_t>(1, static_cast<int32_t>(IO.ScreenRows) - IO.PausePtr - 1);
        return;
    }
    // The first page draws the whole template, which also sets PageHeight; later pages only clear
    // the window.
    if (!Found) {
        FULLREDRAW();
        IO.OUTFULL("|16");
        IO.ANSIGOTOXY(1, Mark(MarkFirst).Y);
        HeaderPending = false;
    } else if (HeaderPending) {
        if (!Silent) CLEARWINDOW();
        HeaderPending = false;
    }
}

// Also opens the first page, as LastRecord and LineOfFile start at 0. Later calls rely on a
// DRAWPAGE since the last move, for only that brings the two up to date.
void TFileLister::NEXTPAGE() {
    ++Page;
    TopRecord = LastRecord;
    FirstLine = LineOfFile;
    Bar = 1;
}

// Adds up the heights of listed files backwards until a page is full. At height 22, with files of
// 5 lines, five files make 25, so the page starts in the fifth with FirstLine 3. The caller must
// draw the page afterwards.
void TFileLister::PREVPAGE() {
    if (Page <= 1) return;
    --Page;
    // A page that starts inside a file counts that file's earlier lines first; otherwise the walk
    // begins with the record before.
    int64_t rec = FirstLine == 0 ? TopRecord - 1 : TopRecord;
    int32_t lines = 0;
    int64_t counted = -1;
    while (rec >= 0 && lines < PageHeight && !Ending()) {
        if (!ReadRecord(rec, true)) break;
        const int64_t here = rec--;
        if (!OKFILE(true)) continue;
        counted = here;
        const int32_t n = F.CurrentFile.DescLines;
        if (FirstLine > 0) {
            // The file cut at the top of the current page: the lines of it
            // that earlier pages showed (n + 2 means only its uploader line
            // was left over).
            lines += FirstLine - (FirstLine == n + 2 ? 1 : 0);
            FirstLine = 0;
        } else {
            lines += n + 1 + (Shows() ? 1 : 0);
        }
    }
    // Page 1 always starts at the first file: pages cut short (a file line
    // that did not fit) would otherwise leave files before it.
    if (lines < PageHeight || counted < 0 || Page == 1) {
        Page = 1;
        TopRecord = 0;
        FirstLine = 0;
        return;
    }
    TopRecord = counted;
    // The surplus is the part of the top file that belongs to the page before; 0 when the files
    // fill the page exactly.
    FirstLine = lines - PageHeight;
}

void TFileLister::BarValues(uint8_t Number) {
    const TPageEntry& E = Entry[Number];
    IO.PromptInfo[1] = STRZERO(Number);
    IO.PromptInfo[2] = E.Name;
    IO.PromptInfo[3] = E.Queued ? std::string(1, S.Theme.TagChar) : std::string(" ");
}

void TFileLister::DRAWPAGE() {
    Entries = 0;
    LinesOnPage = 0;
    const std::string words = S.GETPROMPT(491);
    Dir->SEEKRECORD(TopRecord);
    // The loop reads a record only when LineOfFile is 0, so a file continued from the page before
    // is loaded here.
    if (FirstLine > 0) Dir->READRECORD(&F.CurrentFile);
    LineOfFile = FirstLine;
    HeaderPending = true;
    PageFullEarly = false;
    bool failed = false;
    do {
        if (LineOfFile == 0) {
            if (!Dir->READRECORD(&F.CurrentFile)) break;
            // In a do-while, continue goes to the test at the bottom, so hidden files at the end
            // of .dir still end the page normally.
            if (!OKFILE(false)) continue;
            // Entry has slots 1 to 30; a 31st file waits for the next page even if rows are left.
            if (Entries >= PageMax) {
                PageFullEarly = true;
                break;
            }
            HEADERCHECK();
            const RECFILELIST& rec = F.CurrentFile;
            TPageEntry e;
            e.Name = rec.FileName.str();
            e.Flags = rec.Flags;
            e.Queued = QueueIndex(e.Name) > 0;
            IO.PromptInfo[1] = STRZERO(Entries + 1);
            IO.PromptInfo[2] = e.Name;
            IO.PromptInfo[3] = e.Queued ? std::string(1, S.Theme.TagChar) : std::string(" ");
            IO.PromptInfo[4] = GETFILELISTSIZE(words);
            IO.PromptInfo[5] = DATEDOS2STR(static_cast<uint32_t>(rec.DateTime), U.ThisUser.DateType);
            IO.PromptInfo[6] = STRI2S(rec.Downloads);
            if (!SHOWTEXT(TplFile)) {
                PageFullEarly = true;
                break;
            }
            // The line break has already moved the cursor on, so the file line is one row above
            // it. In silent mode nothing was printed, and rows become valid only with the next
            // visible drawing.
            e.Row = static_cast<uint16_t>(CONSOLE ? std::max(CONSOLE->CursorY - 1, 1) : 1);
            // Reading moved the position past the record, hence the minus one.
            e.Record = Dir->FILEPOSRECORD() - 1;
            Entry[++Entries] = e;
        } else {
            HEADERCHECK();
        }
        const RECFILELIST& rec = F.CurrentFile;
        const int32_t n = rec.DescLines;
        if (LineOfFile <= n + 2) {
            const std::vector<std::string> lines = DescLines(false);
            for (int32_t i = 1; i <= static_cast<int32_t>(lines.size()); ++i) {
                if (LineOfFile > i) continue;
                const std::string& line = lines[static_cast<std::size_t>(i - 1)];
                if (i == 1) {
                    IO.PromptInfo[1] = GETFILELISTSIZE(words);
                    IO.PromptInfo[2] = DATEDOS2STR(static_cast<uint32_t>(rec.DateTime), U.ThisUser.DateType);
                    IO.PromptInfo[3] = STRI2S(rec.Downloads);
                    IO.PromptInfo[4] = line;
                    IO.PromptInfo[5] = rec.Uploader.str();
                    IO.PromptInfo[6] = STRI2S(rec.Downloads);
                }
                IO.PromptInfo[4] = line;
                if (!SHOWTEXT(i == 1 ? TplDesc1 : TplDescN)) {
                    failed = true;
                    break;
                }
            }
            // Fewer lines in .des than the record says: the file is done.
            if (!failed && LineOfFile <= n && static_cast<int32_t>(lines.size()) < n)
                LineOfFile = n + 1;
        }
        // Reached with n + 1 after the last description line, or with n + 2 when only the uploader
        // line came over from the page before.
        if (!failed && LineOfFile > n) {
            IO.PromptInfo[5] = rec.Uploader.str();
            if (Shows()) {
                if (SHOWTEXT(TplUploader))
                    LineOfFile = 0;
                else {
                    // Makes it n + 2, the value by which PREVPAGE knows that the uploader line has
                    // not been shown.
                    ++LineOfFile;
                    failed = true;
                }
            } else {
                LineOfFile = 0;
            }
        }
    } while (!Dir->EOF_() && !failed && !Ending());
    // The record read last: either the one cut by the page's end or the one that did not fit.
    // NEXTPAGE resumes there.
    LastRecord = Dir->FILEPOSRECORD() - 1;
    // The end of .dir alone is not enough: the last file may have lines left over, or may not have
    // fitted at all.
    AtEnd = Dir->EOF_() && LineOfFile == 0 && !PageFullEarly;

    const int64_t total = Dir->FILESIZERECORD();
    int64_t part = RecordsShown(), whole = total;
    // DRAWPERCENT takes 16-bit values, so both are halved together and the ratio stays nearly the
    // same: 50000 of 200000 becomes 12500 of 50000.
    while (whole > 65535) {
        part /= 2;
        whole /= 2;
    }
    uint16_t percent = 0;
    const std::string bar = IO.DRAWPERCENT(S.Theme.FileBar, static_cast<uint16_t>(part),
                                           static_cast<uint16_t>(whole), percent);
    if (!Silent && Found && Lightbar) {
        if (Mark(MarkPercent).Y) {
            IO.ANSIGOTOXY(Mark(MarkPercent).X, Mark(MarkPercent).Y);
            IO.ANSICOLOR(static_cast<uint8_t>(Mark(MarkPercent).A));
            IO.OUTRAW(STRPADL(STRI2S(percent), 3, ' '));
        }
        if (Mark(MarkBar).Y) {
            IO.ANSIGOTOXY(Mark(MarkBar).X, Mark(MarkBar).Y);
            IO.BUFADDSTR(bar);
        }
    }
}

// Draws the template, takes the window's height from its marks and restores the status and batch
// fields. It draws no files, so DRAWPAGE has to follow.
void TFileLister::FULLREDRAW() {
    // Cleared so that a template without these marks leaves Y at 0 and DRAWPAGE skips them, rather
    // than using positions from an earlier display.
    IO.ScreenInfo[MarkPercent] = {};
    IO.ScreenInfo[MarkBar] = {};
    IO.OUTFILE(F.CurrentBase.Template.str(), false, 0, false, false, true);
    // Taken before the status line moves the cursor.
    FrameBottom = IO.CURSORROW();
    // Both rows belong to the window: marks on rows 6 and 20 give 15 lines.
    PageHeight = std::max<int32_t>(1, static_cast<int32_t>(Mark(MarkLast).Y) - Mark(MarkFirst).Y + 1);
    LineOfFile = FirstLine;
    LastRecord = TopRecord;
    PRINTMESSAGE(IsSysop() ? 339 : 323);
    UPDATEBATCH();
}

void TFileLister::CLEARWINDOW() {
    IO.OUTFULL("|16");
    for (uint16_t y = Mark(MarkFirst).Y; y <= Mark(MarkLast).Y && y >= 1; ++y) {
        IO.ANSIGOTOXY(1, y);
        IO.ANSICLREOL();
    }
    IO.ANSIGOTOXY(1, std::max<uint16_t>(Mark(MarkFirst).Y, 1));
}

void TFileLister::UPDATEBATCH() {
    if (!Mark(MarkBatch).X) return;
    IO.ANSIGOTOXY(Mark(MarkBatch).X, Mark(MarkBatch).Y);
    IO.ANSICOLOR(static_cast<uint8_t>(Mark(MarkBatch).A));
    IO.OUTRAW(STRZERO(F.BatchCount));
}

void TFileLister::PRINTMESSAGE(uint16_t Prompt) {
    const uint16_t row = std::max<uint16_t>(Mark(MarkStatus).Y, 1);
    auto line = [&](uint16_t N) {
        IO.OUTFULL("|16");
        IO.ANSIGOTOXY(1, row);
        IO.ANSICLREOL();
        IO.OUTFULL(S.GETPROMPT(N));
    };
    line(Prompt);
    // After a message the standing help line returns; 323 and 339 are those help lines themselves.
    if (Prompt != 323 && Prompt != 339) line(IsSysop() ? 339 : 323);
}

// Draws the bar's row in its unlit form. It also serves after a queue change, as BarValues picks
// up the new tag mark; AnsiList then lights the bar again before the next key.
void TFileLister::BAROFF() {
    if (Bar < 1 || Bar > Entries) return;
    IO.ANSIGOTOXY(1, Entry[Bar].Row);
    BarValues(Bar);
    IO.OUTFULL(TplBarOff);
}

void TFileLister::DOEDITOR() {
    if (Bar < 1 || Bar > Entries) return;
    TBinFile& list = F.BaseListFile;
    const bool open = list.IsOpen();
    const int64_t pos = open ? list.FilePos() : 0;
    // BaseListFile is closed while the editor runs and reopened at the same record, so a caller
    // walking through the bases can go on from there.
    if (open) list.Close();
    F.DIRECTORYEDITOR(true, Entry[Bar].Name);
    if (open && IORESET(list, sizeof(RECFILEBASE), fmRWDenyNone)) IOSEEK(list, pos);
}

void TFileLister::ViewArchive(const TPageEntry& E) {
    const std::string path = DIRSLASH(F.CurrentBase.Path.str()) + E.Name;
    const bool ok = F.ARCHIVEVIEW(path, F.HASDLACCESS(F.CurrentBase, E.Flags)) != 0;
    if (Lightbar) {
        if (!ok) {
            PRINTMESSAGE(324);
        } else {
            // The archive view has used the screen, so frame and page are both drawn again. In the
            // scrolling list AsciiList redraws the page itself.
            FULLREDRAW();
            DRAWPAGE();
        }
    } else if (!ok) {
        // The page is drawn again at once: the message waits to be read.
        IO.OUTFULLLN(S.GETPROMPT(191));
        IO.PAUSESCREEN();
    }
}

// Needs BatchCount below BatchMax and the entry's own record in CurrentFile, which supplies the
// size; both flag methods see to this first.
void TFileLister::AddToQueue(TPageEntry& E) {
    RECBATCH& q = F.BatchQueue[++F.BatchCount];
    q = RECBATCH{};
    q.FileName = E.Name;
    q.Area = F.CurrentBase.Index;
    q.Size = F.CurrentFile.Size;
    E.Queued = true;
}

void TFileLister::RemoveFromQueue(TPageEntry& E) {
    const int at = QueueIndex(E.Name);
    if (at > 0) {
        // Closes the gap: with four queued, removing the second moves 3 to 2 and 4 to 3, then
        // clears slot 4.
        for (int i = at; i < F.BatchCount; ++i)
            F.BatchQueue[static_cast<std::size_t>(i)] = F.BatchQueue[static_cast<std::size_t>(i + 1)];
        F.BatchQueue[F.BatchCount] = RECBATCH{};
        --F.BatchCount;
    }
    E.Queued = false;
}

// ---- The scrolling list -------------------------------------------------------

bool TFileLister::AsciiFlag(int32_t Number) {
    auto refuse = [&](uint16_t Prompt) {
        IO.OUTFULLLN(S.GETPROMPT(Prompt));
        return false;
    };
    if (!U.ACCESS(F.CurrentBase.DLACS.str())) return refuse(224);
    // A number not on the page is ignored without a message; true only means that no refusal is
    // waiting to be read.
    if (Number < 1 || Number > Entries) return true;
    TPageEntry& e = Entry[static_cast<std::size_t>(Number)];
    // Loads the record whose size the limit check and AddToQueue use.
    if (!ReadRecord(e.Record, false)) return true;
    if (const int at = QueueIndex(e.Name)) {
        IO.PromptInfo[1] = e.Name;
        IO.PromptInfo[2] = STRCOMMA(F.BatchQueue[static_cast<std::size_t>(at)].Size);
        IO.OUTFULLLN(S.GETPROMPT(54));
        RemoveFromQueue(e);
        return true;
    }
    // A full queue refuses only additions: a queued file can still be taken off.
    if (F.BatchCount >= BatchMax) return refuse(46);
    // The limits are tested in whole kilobytes: 1500000 bytes count as 1464, anything under 1024
    // as 0.
    switch (F.CHECKFILELIMITS(1, F.CurrentFile.Size / 1024)) {
    case 0:
        IO.PromptInfo[1] = e.Name;
        IO.PromptInfo[2] = STRCOMMA(F.CurrentFile.Size);
        IO.OUTFULLLN(S.GETPROMPT(50));
        AddToQueue(e);
        return true;
    case 1: return refuse(224);
    case 2: return refuse(58);
    default: return refuse(211);
    }
}

void TFileLister::AsciiList() {
    TplFile = "|16" + S.GETPROMPT(42);
    TplDesc1 = "|16" + S.GETPROMPT(43);
    TplDescN = "|16" + S.GETPROMPT(45);
    TplUploader = "|16" + S.GETPROMPT(437);
    NEXTPAGE();
    DRAWPAGE();
    if (!Found) {
        // Only mode 1 reports an empty list; a scan or search passes on quietly.
        if (Mode == 1) IO.OUTFULLLN(S.GETPROMPT(40));
        return;
    }
    // Stays 2 unless the caller quits with Q.
    Result = 2;
    std::string keys = "\rFNPQV";
    if (IsSysop()) keys += 'E';
    auto pickNumber = [&](uint16_t Prompt) {
        IO.OUTFULL(S.GETPROMPT(Prompt));
        // A return of 0 means a number was typed and waits in RangeValue. Q and Enter yield 0 from
        // pickNumber, which no entry has.
        const uint8_t k = IO.ONEKEYRANGE("Q\r", 1, Entries);
        return k == 0 ? IO.RangeValue : 0;
    };
    int64_t listed = -1;
    while (!Ending()) {
        // The whole list is counted once, and again after the editor.
        if (listed < 0) listed = CountListed(Dir->FILESIZERECORD());
        IO.PromptInfo[1] = STRI2S(listed);
        IO.PromptInfo[2] = STRI2S(CountListed(RecordsShown()));
        IO.OUTFULL(S.GETPROMPT(44));
        const uint8_t k = IO.ONEKEYRANGE(keys, 1, Entries);
        if (Ending()) break;
        if (k == 0) {
            // The page is drawn again at once: a refusal waits to be read.
            if (!AsciiFlag(IO.RangeValue)) IO.PAUSESCREEN();
            DRAWPAGE();
        } else if (k == KeyEnterCode || k == 'N') {
            if (AtEnd) break;
            NEXTPAGE();
            DRAWPAGE();
        } else if (k == 'E') {
            // This list has no bar, so the editor is given the first file on the page.
            Bar = 1;
            DOEDITOR();
            listed = -1;
            DRAWPAGE();
        } else if (k == 'F') {
            while (!Ending()) {
                const int32_t n = pickNumber(357);
                if (n < 1) break;
                AsciiFlag(n);
            }
            DRAWPAGE();
        } else if (k == 'P') {
            PREVPAGE();
            if (Page == 1) FirstLine = 0;
            DRAWPAGE();
        } else if (k == 'Q') {
            Result = 1;
            break;
        } else if (k == 'V') {
            const int32_t n = pickNumber(358);
            if (n >= 1 && n <= Entries) ViewArchive(Entry[static_cast<std::size_t>(n)]);
            DRAWPAGE();
        }
    }
    IO.OUTRAWLN("");
}

// ---- The lightbar list --------------------------------------------------------

void TFileLister::AnsiFlag(bool Advance) {
    if (!U.ACCESS(F.CurrentBase.DLACS.str())) {
        PRINTMESSAGE(212);
        return;
    }
    if (Entries == 0 || Bar < 1 || Bar > Entries) return;
    TPageEntry& e = Entry[Bar];
    if (!e.Queued) {
        if (F.BatchCount >= BatchMax) {
            PRINTMESSAGE(314);
        } else if (ReadRecord(e.Record, false)) {
            switch (F.CHECKFILELIMITS(1, F.CurrentFile.Size / 1024)) {
            case 0:
                AddToQueue(e);
                BAROFF();
                UPDATEBATCH();
                break;
            case 1: PRINTMESSAGE(212); break;
            case 2: PRINTMESSAGE(312); break;
            default: PRINTMESSAGE(313); break;
            }
        }
    } else {
        RemoveFromQueue(e);
        BAROFF();
        UPDATEBATCH();
    }
    if (!Advance) return;
    if (Bar < Entries) {
        BAROFF();
        ++Bar;
    } else if (!AtEnd) {
        NEXTPAGE();
        DRAWPAGE();
    }
}

void TFileLister::AnsiList() {
    // Extended keys are on only while this list runs, so both ways out turn them off again.
    IO.AllowArrow = 1;
    // Must be set before the first DRAWPAGE, as HEADERCHECK picks the layout by it.
    Lightbar = true;
    TplFile = "|16" + S.GETPROMPT(431);
    TplBarOn = S.GETPROMPT(432);
    TplBarOff = S.GETPROMPT(433);
    TplDesc1 = "|16" + S.GETPROMPT(434);
    TplDescN = "|16" + S.GETPROMPT(435);
    TplUploader = "|16" + S.GETPROMPT(436);
    NEXTPAGE();
    DRAWPAGE();
    if (!Found) {
        if (Mode == 1) IO.OUTFULLLN(S.GETPROMPT(40));
        IO.AllowArrow = 0;
        return;
    }
    // The mouse report comes as the extended key 0.
    const std::string ext("\0GHIKMOPQ", 9);
    const std::string keys = std::string("\r\x1b Q?VEN");
    auto lastEntry = [&] {
        if (Entries > 0) {
            BAROFF();
            Bar = Entries;
        }
    };
    while (!Ending()) {
        // A redrawn page may hold fewer files than before; the bar moves to the last one.
        if (Bar > Entries) Bar = std::max<uint8_t>(Entries, 1);
        if (Entries > 0) {
            IO.ANSIGOTOXY(1, Entry[Bar].Row);
            BarValues(Bar);
            IO.OUTFULL(TplBarOn);
        }
        const uint8_t k = IO.ONEKEYRANGE2(keys, ext, 1, Entries, false);
        if (Ending()) break;
        // Both a typed number and a mouse click arrive as key 0; IsArrow alone tells them apart.
        const bool extended = IO.IsArrow != 0;
        if (!extended && k == 0) {
            const uint8_t saved = Bar;
            if (IO.RangeValue >= 1 && IO.RangeValue <= Entries) {
                // AnsiFlag works on the bar's entry, so the bar is lent to the chosen file and
                // then goes back to its place.
                Bar = static_cast<uint8_t>(IO.RangeValue);
                AnsiFlag(false);
                Bar = saved;
            }
            continue;
        }
        if (!extended) {
            if (k == KeyEnterCode) {
                if (AtEnd) {
                    Result = 2;
                    break;
                }
                NEXTPAGE();
                DRAWPAGE();
            } else if (k == KeyEscapeCode || k == 'Q') {
                Result = 1;
                break;
            } else if (k == ' ') {
                AnsiFlag(true);
            } else if (k == '?') {
                if (IO.OUTFILE("flisthlp", false, 0, false, false, true)) {
                    // Only a help file that was really shown has spoiled the screen.
                    FULLREDRAW();
                    DRAWPAGE();
                }
            } else if (k == 'E') {
                if (!IsSysop()) continue;
                DOEDITOR();
                if (Ending()) {
                    Result = 1;
                    break;
                }
                FULLREDRAW();
                DRAWPAGE();
                // The editor may have removed files from the page, and DRAWPAGE leaves Bar alone.
                Bar = std::min(Bar, Entries);
                IO.AllowArrow = 1;
            } else if (k == 'V') {
                if (Entries == 0) continue;
                IO.ANSIGOTOXY(1, IO.ScreenRows);
                ViewArchive(Entry[Bar]);
                IO.AllowArrow = 1;
            } else if (k == 'N') {
                // In a scan or search N goes on to the next base; in an ordinary listing it does
                // nothing.
                if (Mode == 2 || Mode == 3) {
                    Result = 2;
                    break;
                }
            }
            continue;
        }
        switch (k) {
        case 0: {  // a mouse click: its press, then its release
            // Copied before INKEY reads the release.
            const uint16_t row = IO.MousePressY;
            // The release follows at once; taken here, it is never read as a
            // second click on the row the bar has just moved to.
            IO.INKEY(1000);
            if (Ending()) break;
            for (uint8_t i = 1; i <= Entries; ++i) {
                if (Entry[i].Row != row) continue;
                // A click on the bar's own row switches the file's queue state; a click on another
                // file only moves the bar there.
                if (i == Bar) {
                    AnsiFlag(false);
                } else {
                    BAROFF();
                    Bar = i;
                }
                break;
            }
            break;
        }
        case 'G':  // Home
            if (Page == 1) {
                if (Bar > 1) {
                    BAROFF();
                    Bar = 1;
                }
            } else {
                while (Page > 1 && !Ending()) PREVPAGE();
                FirstLine = 0;
                // The top is set outright, so Home reaches the first file even if the walk back
                // was broken off.
                TopRecord = 0;
                Bar = 1;
                DRAWPAGE();
            }
            break;
        case 'H':  // Up
            if (Bar > 1 && Entries > 0) {
                BAROFF();
                --Bar;
            } else if (Page > 1) {
                PREVPAGE();
                DRAWPAGE();
                // Set after drawing, when Entries holds the previous page's count: Up from the
                // first file lands on the last one there.
                Bar = std::max<uint8_t>(Entries, 1);
            }
            break;
        case 'I':  // PgUp
        case 'K':  // Left
            if (Page == 1) {
                if (Entries > 0) {
                    BAROFF();
                    Bar = 1;
                }
            } else {
                PREVPAGE();
                DRAWPAGE();
                Bar = std::max<uint8_t>(Entries, 1);
            }
            break;
        case 'P':  // Down
            if (Bar < Entries) {
                BAROFF();
                ++Bar;
            } else if (!AtEnd) {
                NEXTPAGE();
                DRAWPAGE();
            }
            break;
        case 'Q':  // PgDn
        case 'M':  // Right
            if (!AtEnd) {
                NEXTPAGE();
                DRAWPAGE();
            } else {
                lastEntry();
            }
            break;
        case 'O':  // End: the pages are counted without drawing them
            if (!AtEnd) {
                // Pages must be measured one after another, since each start depends on where the
                // page before stopped; silent mode does this without output.
                Silent = true;
                int64_t top = TopRecord;
                int32_t first = FirstLine;
                while (!AtEnd && !Ending()) {
                    NEXTPAGE();
                    // A page that does not move on would never end the walk.
                    if (TopRecord == top && FirstLine == first) break;
                    top = TopRecord;
                    first = FirstLine;
                    DRAWPAGE();
                }
                Silent = false;
                // Back to the start of the last page that was measured, which is then drawn
                // visibly and gets its real rows.
                TopRecord = top;
                FirstLine = first;
                DRAWPAGE();
                Bar = std::max<uint8_t>(Entries, 1);
            } else {
                lastEntry();
            }
            break;
        default: break;
        }
    }
    IO.LEAVEFULLSCREEN(FrameBottom);
    IO.AllowArrow = 0;
}

}  // namespace

// Checks base and access, opens .dir and .des, picks the face and returns its Result. Mode 1 takes
// Options as a file mask, 2 lists files since CurrentScan.LastNew, 3 takes it as search text.
// CurrentBase must be set beforehand; 0 is also the answer when access is refused or the files
// cannot be opened.
uint8_t TFileBase::LISTFILES(uint8_t Mode, const std::string& Options) {
    if (!Owner || !Owner->User || !Owner->IO) return 0;
    TBBSCore& s = *Owner;
    TBBSIO& io = *s.IO;
    TBBSUser& user = *s.User;
    FileMode = fmRWDenyNone;
    if (CurrentBase.FileName.empty()) {
        io.OUTFULLLN(s.GETPROMPT(38));
        return 0;
    }
    if (!user.ACCESS(CurrentBase.ListACS.str())) {
        io.OUTFULLLN(s.GETPROMPT(39));
        return 0;
    }
    std::string data = Options;
    // The word SEARCH is not a mask but a request to ask the caller for one; an empty answer
    // cancels the listing.
    if (Mode == 1 && data == "SEARCH") {
        io.OUTFULL(s.GETPROMPT(195));
        data = io.GETINPUT(70, 70, 11, "*.*");
        if (data.empty() || Ending()) return 0;
    }
    SETNODEACTION(s.GETPROMPT(350), false);
    TFileLister lister(*this, Mode, data);
    if (!OPENFILELIST(CurrentBase.FileName.str(), lister.Dir, lister.Des, 1, fmRWDenyNone)) {
        if (Mode == 1) io.OUTFULLLN(s.GETPROMPT(40));
        return 0;
    }
    // An empty .dir ends here, before the base's display file is shown.
    if (lister.Dir->FILESIZERECORD() == 0) {
        lister.Dir->CLOSESTREAM();
        lister.Des->CLOSESTREAM();
        if (Mode == 1) io.OUTFULLLN(s.GETPROMPT(40));
        return 0;
    }
    if (Mode == 1) io.OUTFILE(CurrentBase.DispFile.str(), true, 0, false, true, true);
    // Needs both the caller's own setting and ANSI graphics; otherwise the scrolling list runs.
    bool lightbar = user.ThisUser.FileList == 1 && io.Graphics == 1;
    if (lightbar) {
        // The lightbar list draws into its template's window: without one
        // the page would land on whatever the screen holds.
        const std::string tpl = CurrentBase.Template.str();
        const std::string file = io.DISPLAYPATH(tpl);
        if (file.empty() || !FILEEXIST(file)) {
            // A base without a template name simply gets the scrolling list; only a name whose
            // file is absent is logged.
            if (!tpl.empty()) s.LOGERROR("Missing template: " + tpl);
            lightbar = false;
        }
    }
    if (lightbar)
        lister.AnsiList();
    else
        lister.AsciiList();
    lister.Dir->CLOSESTREAM();
    lister.Des->CLOSESTREAM();
    return lister.Result;
}
