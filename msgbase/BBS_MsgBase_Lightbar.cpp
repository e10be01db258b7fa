// TMsgBase: the lightbar reader, a message index with a moving bar and a
// full-screen message viewer, both drawn from display files of the base
// (L Template and R Template) at their screen marks (docs/msgbase.md).

#include <algorithm>
#include <array>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "msgbase/BBS_MSGBASE_JAM.h"
#include "msgbase/BBS_MsgBase.h"
#include "msgbase/BBS_MsgBase_Reader.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Shows the messages found by a TMsgReader as pages of entries and opens the one under the bar in
// a full-screen viewer. Index and viewer share the reader's open base, so its seek position is
// common state: paging first seeks to an entry and loads it, then steps on from there. The viewer
// returns true to leave the reader and false to go to the index, which then starts at the message
// last viewed. Row positions come from marks in the display files, so FULLREDRAW or ShowMessage
// must have run before lines are drawn.
constexpr uint8_t KeyEnter = 13, KeyEscape = 27;
// These codes equal capital letters: Home and a typed G are both 'G'. Only IO.IsArrow tells them
// apart, so it must be tested before the letters.
constexpr uint8_t ExtMouse = 0, ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K',
                  ExtRight = 'M', ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q';
constexpr int MaxPage = 60;

struct TIndexEntry {
    int64_t Num = 0;
    std::string From, To, Subj;
    bool New = false;
    DATETIME Written{};
    // The screen row, set when the line is prepared for drawing; mouse clicks are matched against
    // it.
    uint16_t Row = 0;
};

class TLightbar {
public:
    TLightbar(TMsgBase& Msgs, TMsgReader& Reader)
        : M(Msgs), R(Reader), S(Reader.S), IO(Reader.IO), J(Reader.J) {}

    void ANSI_READ_MESSAGES();

private:
    TMsgBase& M;
    TMsgReader& R;
    TBBSCore& S;
    TBBSIO& IO;
    TMSGBASEJAM& J;

    // The index.
    int PageSize = 1;
    int Bar = 1;
    int Count = 0;
    // Slot 0 is unused, so Bar and Count serve as positions without an offset.
    std::array<TIndexEntry, MaxPage + 1> Entries{};  // [1..60]
    bool ToppedUp = false;
    bool Ignore = false;
    uint16_t IndexTop = 1, IndexEnd = 1;  // rows of marks 1 and 3
    uint16_t IndexPromptX = 1, IndexPromptY = 1;

    // The viewer.
    int TextRows = 1;
    int TopLine = 1;
    int BottomLine = 1;
    uint16_t TextTop = 1;
    uint16_t ViewPromptX = 1, ViewPromptY = 1;

    bool Ending() const { return S.ShutDown != 0; }
    // Marks 1 and 2 of the display file just shown: the first row and the
    // number of rows, kept on the screen and within the page's 60 entries.
    void PageFromMarks(uint16_t& Top, int& Rows) const;
    void ResetMarks();
    void PromptLine(uint16_t X, uint16_t Y);

    void FULLREDRAW();
    bool READ_PAGE(bool First, bool Backward, bool NoDraw);
    void SetLineValues(TIndexEntry& E, int Line);
    void DRAWPAGE();
    void UPDATEBAR(bool On);
    void ANSI_MESSAGE_INDEX();
    bool OPENMESSAGE();
    // The first message of the base's end: the bar on it or the last page.
    void IndexEnd_();
    // Q, Escape and G at the index or the viewer: true when leaving is
    // refused (the prompt is shown).
    bool RefuseLeaving(uint16_t X, uint16_t Y);

    bool ANSI_VIEW_MESSAGE();
    void ShowMessage(bool Raise);
    void DRAW_MSG_TEXT();
    void ShowStoredText();
};

// Must run before a display file is shown, or marks left by the last screen would pass for its
// own. A row of 0 afterwards means that the file does not have that mark.
void TLightbar::ResetMarks() {
    for (int i = 1; i <= 5; ++i) IO.ScreenInfo[static_cast<std::size_t>(i)] = {};
}

void TLightbar::PageFromMarks(uint16_t& Top, int& Rows) const {
    const int screen = std::max<int>(IO.ScreenRows, 1);
    const int first = std::clamp<int>(IO.ScreenInfo[1].Y, 1, screen);
    // Marks on rows 5 and 22 give 22 - 5 + 1 = 18 rows. Without marks the first row is 1 and the
    // sum 0, which is raised to 1. On a screen of 70 rows, marks on rows 3 and 80 give 78, which
    // is cut to 60.
    int rows = static_cast<int>(IO.ScreenInfo[2].Y) - first + 1;
    // A template with mark 2 above mark 1, or without the marks, still has
    // one line; the page never runs off the screen or past its entries.
    rows = std::clamp(rows, 1, std::min(MaxPage, screen - first + 1));
    Top = static_cast<uint16_t>(first);
    Rows = rows;
}

void TLightbar::PromptLine(uint16_t X, uint16_t Y) {
    IO.ANSIGOTOXY(X, Y);
    IO.ANSICLREOL();
}

// ---- The index ----------------------------------------------------------------

void TLightbar::FULLREDRAW() {
    ResetMarks();
    IO.OUTFILE(M.MBase.LTemplate.str(), false, 0, false, false, true);
    // Prompts go where the cursor stands when the template ends, so the position is taken before
    // anything else is drawn.
    IndexPromptX = CONSOLE ? static_cast<uint16_t>(CONSOLE->CursorX) : 1;
    IndexPromptY = CONSOLE ? static_cast<uint16_t>(CONSOLE->CursorY) : 1;
    PageFromMarks(IndexTop, PageSize);
    // Without mark 3, the last row of the page is where the cursor goes on leaving.
    IndexEnd = IO.ScreenInfo[3].Y != 0 ? IO.ScreenInfo[3].Y
                                       : static_cast<uint16_t>(IndexTop + PageSize - 1);
    // A template shown anew may have a shorter page than the one the bar was set on.
    Bar = std::min(Bar, PageSize);
}

// Fills the page from the base's present position; First lets the message at that position count,
// otherwise reading starts beyond it. False means either that nothing was found, with the old
// entries left as they were, or that a backward page reached the start and was topped up. Callers
// use the result to place the bar.
bool TLightbar::READ_PAGE(bool First, bool Backward, bool NoDraw) {
    ToppedUp = false;
    if (!R.SEEKNEXTMSG(First, Backward)) return false;
    // The template has to be shown before the entries are read, because its marks set PageSize.
    if (First && !NoDraw) FULLREDRAW();
    auto fill = [&](TIndexEntry& E) {
        E = TIndexEntry{};
        E.Num = J.GETMSGNUM();
        E.From = J.GETFROM().substr(0, 30);
        E.To = J.GETTO().substr(0, 30);
        E.Subj = J.GETSUBJ().substr(0, 70);
        E.Written = J.GETDATETIME();
        // Judged when the page is read, so an entry keeps its new sign until a page is read again,
        // even if the viewer has raised LastRead.
        E.New = E.Num > R.LastRead;
    };
    Count = 0;
    for (;;) {
        fill(Entries[static_cast<std::size_t>(++Count)]);
        if (Count >= PageSize || !R.SEEKNEXTMSG(false, Backward)) break;
    }
    bool result = true;
    if (Backward) {
        // Reading backward gathers 9, 8, 7; the page needs 7, 8, 9.
        std::reverse(Entries.begin() + 1, Entries.begin() + Count + 1);
        if (Count < PageSize) {
            // The start was reached: the page is topped up from after its
            // last entry, so it is full whenever the base allows.
            ToppedUp = true;
            // With a page of 10 and only messages 1 to 3 found going back, reading goes on after 3
            // and adds 4 to 10. The seek and load are needed because the backward search left the
            // base at its start.
            J.SEEKFIRST(Entries[static_cast<std::size_t>(Count)].Num);
            J.MSGSTARTUP();
            while (Count < PageSize && R.SEEKNEXTMSG(false, false))
                fill(Entries[static_cast<std::size_t>(++Count)]);
            result = false;
        }
    }
    if (!NoDraw) DRAWPAGE();
    return result;
}

void TLightbar::SetLineValues(TIndexEntry& E, int Line) {
    auto& p = IO.PromptInfo;
    p[1] = STRI2S(E.Num);
    p[2] = STRSTRIPPIPE(E.Subj);
    p[3] = E.From;
    p[4] = E.To;
    // An old message gets a space in place of the sign, so the columns after it do not shift.
    p[5] = E.New ? std::string(1, S.Theme.NewMsgChar) : std::string(" ");
    p[6] = DATEDT2STR(E.Written, S.User->ThisUser.DateType);
    E.Row = static_cast<uint16_t>(IndexTop + Line - 1);
}

// Goes through the whole page, not just the entries, so that rows past Count lose what an earlier,
// fuller page left there.
void TLightbar::DRAWPAGE() {
    for (int i = 1; i <= PageSize; ++i) {
        IO.ANSIGOTOXY(1, static_cast<uint16_t>(IndexTop + i - 1));
        if (i <= Count) {
            SetLineValues(Entries[static_cast<std::size_t>(i)], i);
            IO.OUTFULL(S.GETPROMPT(399));
        }
        IO.ANSICLREOL();
    }
}

// Redraws the entry at Bar with prompt 400 when on and 401 when off. Switch the bar off before
// changing Bar, or the old line stays lit.
void TLightbar::UPDATEBAR(bool On) {
    if (Count <= 0) return;
    Bar = std::clamp(Bar, 1, Count);
    TIndexEntry& e = Entries[static_cast<std::size_t>(Bar)];
    SetLineValues(e, Bar);
    IO.ANSIGOTOXY(1, e.Row);
    IO.OUTFULL(S.GETPROMPT(On ? 400 : 401));
}

// While the reader still reports forced unread messages, prints the refusal at the given place and
// returns true; the caller then stays in its key loop.
bool TLightbar::RefuseLeaving(uint16_t X, uint16_t Y) {
    if (!R.ForcedUnread()) return false;
    IO.PromptInfo[1] = M.MBase.Name.str();
    PromptLine(X, Y);
    IO.OUTFULL(S.GETPROMPT(406));
    IO.BUFFLUSH();
    return true;
}

void TLightbar::IndexEnd_() {
    // Starting one above the highest number and stepping back finds the last message that is
    // really there.
    J.SEEKFIRST(J.GETHIGHMSGNUM() + 1);
    J.SEEKPRIOR();
    if (J.SEEKFOUND()) J.MSGSTARTUP();
    // A number of -1 matches no entry, so an empty base does not move the bar here.
    const int64_t last = J.SEEKFOUND() ? J.GETMSGNUM() : -1;
    for (int i = 1; i <= Count; ++i) {
        // If the last message is already on the page, moving the bar is enough and nothing is read
        // again.
        if (Entries[static_cast<std::size_t>(i)].Num == last) {
            Bar = i;
            return;
        }
    }
    if (J.SEEKFOUND()) Bar = READ_PAGE(true, true, true) ? Count : 1;
    DRAWPAGE();
}

// True tells the index to end. Otherwise the page is built anew from where the viewer stopped:
// opened at message 5 and left with L at message 9, it starts at 9 with the bar on top.
bool TLightbar::OPENMESSAGE() {
    if (Count <= 0) return false;  // nothing to open on an empty page
    J.SEEKFIRST(Entries[static_cast<std::size_t>(Bar)].Num);
    if (R.SEEKNEXTMSG(true, false) && ANSI_VIEW_MESSAGE()) return true;
    if (Ending()) return true;
    Bar = 1;
    // The base's own position is used while it is valid; after a failed seek, the first entry of
    // the old page stands in.
    const int64_t at = J.SEEKFOUND() ? J.GETMSGNUM() : Entries[static_cast<std::size_t>(1)].Num;
    J.SEEKFIRST(at);
    if (!READ_PAGE(true, false, false)) {
        // With no message left from here on, the empty count makes DRAWPAGE clear the rows under a
        // fresh template.
        Count = 0;
        FULLREDRAW();
        DRAWPAGE();
    }
    return false;
}

void TLightbar::ANSI_MESSAGE_INDEX() {
    Ignore = false;
    Bar = 1;
    bool found = false;
    if (READ_PAGE(true, false, false)) {
        found = true;
        // Lets the code that started the reading know that messages were shown; the message index
        // tests it after a pass for new ones.
        M.Found = true;
        while (!Ending()) {
            IO.AllowArrow = 1;
            UPDATEBAR(true);
            IO.PURGEINPUTBUFFER();
            uint8_t key = IO.GETKEY();
            // A 255 ends the loop only when there is no KEYBOARD; otherwise it is handled like
            // other keys.
            if (Ending() || (key == 255 && !KEYBOARD)) break;
            if (IO.IsArrow) {
                switch (key) {
                case ExtMouse: {
                    // A click is a press and a release; the release is
                    // dropped with the typed-ahead input before the next key,
                    // so the press, where it was made, is the one that counts.
                    if (IO.MouseRelease) break;
                    int hit = 0;
                    for (int i = 1; i <= Count; ++i)
                        if (Entries[static_cast<std::size_t>(i)].Row == IO.MousePressY) hit = i;
                    if (hit == 0) break;
                    // A click on the lit line opens it, and a click on another line only moves the
                    // bar there.
                    if (hit == Bar) {
                        // A break would leave only the switch and the loop would go on, hence the
                        // jump.
                        if (OPENMESSAGE()) goto leave;
                    } else {
                        UPDATEBAR(false);
                        Bar = hit;
                    }
                    break;
                }
                case ExtHome:
                    J.SEEKFIRST(0);
                    // Read without drawing, so the template is not shown again and the frame
                    // stays; DRAWPAGE then fills in the rows.
                    READ_PAGE(true, false, true);
                    Bar = 1;
                    DRAWPAGE();
                    break;
                case ExtUp:
                    UPDATEBAR(false);
                    if (Bar > 1) {
                        --Bar;
                    } else if (Count > 0) {
                        J.SEEKFIRST(Entries[1].Num);
                        J.MSGSTARTUP();
                        // From the top of a page showing 21 to 30, a full page of ten above shows
                        // 11 to 20 with the bar on 20, next to where it was. A short or missing
                        // page puts it on the first line.
                        Bar = READ_PAGE(false, true, false) ? Count : 1;
                    }
                    break;
                case ExtPgUp:
                case ExtLeft:
                    UPDATEBAR(false);
                    if (Count > 0) {
                        J.SEEKFIRST(Entries[1].Num);
                        J.MSGSTARTUP();
                        // Paging up keeps the bar on its row, but goes to the top once the start
                        // is reached.
                        if (!READ_PAGE(false, true, false)) Bar = 1;
                        else Bar = std::min(Bar, Count);
                    }
                    break;
                case ExtDown:
                    UPDATEBAR(false);
                    if (Bar < Count) {
                        ++Bar;
                    } else if (Count > 0) {
                        J.SEEKFIRST(Entries[static_cast<std::size_t>(Count)].Num);
                        J.MSGSTARTUP();
                        // A next page puts the bar on its first entry. When there is none, the old
                        // page and the bar on its last line stay.
                        if (READ_PAGE(false, false, false)) Bar = 1;
                    }
                    break;
                case ExtPgDn:
                case ExtRight:
                    if (Count > 0) {
                        J.SEEKFIRST(Entries[static_cast<std::size_t>(Count)].Num);
                        J.MSGSTARTUP();
                        if (READ_PAGE(false, false, false)) {
                            Bar = std::min(Bar, Count);
                        } else {
                            // A new page has already drawn over the old bar; only when there is
                            // none must the bar be wiped before it jumps to the last entry.
                            UPDATEBAR(false);
                            Bar = Count;
                        }
                    }
                    break;
                case ExtEnd:
                    UPDATEBAR(false);
                    IndexEnd_();
                    break;
                default: break;
                }
                continue;
            }
            key = static_cast<uint8_t>(UPCASE(static_cast<char>(key)));
            if (key == KeyEnter) {
                if (OPENMESSAGE()) break;
            } else if (key == KeyEscape || key == 'Q') {
                if (RefuseLeaving(IndexPromptX, IndexPromptY)) continue;
                // Q and Escape clear R.Continue, while G leaves it as it is and ends only this
                // reading.
                R.Continue = false;
                break;
            } else if (key == 'G') {
                if (RefuseLeaving(IndexPromptX, IndexPromptY)) continue;
                break;
            } else if (key == 'I') {
                // With the pointer on the highest number, no message of this base counts as unread
                // any more.
                R.LastRead = J.GETHIGHMSGNUM();
                Ignore = true;
                break;
            } else if (key == '?') {
                IO.OUTFILE("amsghlp1", true, 0, false, true, true);
                FULLREDRAW();
                DRAWPAGE();
            }
        }
    }
leave:
    IO.AllowArrow = 0;
    // The cursor is moved below the list only if an index was drawn.
    if (found && !Ending()) {
        IO.ANSIGOTOXY(1, IndexEnd);
        IO.OUTRAWLN("");
    }
    if (Ignore && !Ending()) R.REMOVENEWSCAN(495);
}

// ---- The viewer ---------------------------------------------------------------

void TLightbar::DRAW_MSG_TEXT() {
    const int lines = R.Text->LastLine;
    // Drawn without flushing: the screen goes out with the key wait, after
    // typed-ahead input is dropped, so a key typed once it shows counts.
    for (int row = 0; row < TextRows; ++row)
        IO.ABDRAWLINE(*R.Text, static_cast<uint16_t>(TextTop + row),
                      static_cast<uint16_t>(TopLine + row), false);
    BottomLine = std::min(TopLine + TextRows - 1, lines);
    uint16_t percent = 0;
    // Called even when the template has no mark for the bar, because it also fills in percent,
    // which is printed at mark 4.
    const std::string bar =
        IO.DRAWPERCENT(S.Theme.MsgBar, static_cast<uint16_t>(std::clamp(BottomLine, 0, 65535)),
                       static_cast<uint16_t>(std::clamp(lines, 0, 65535)), percent);
    if (IO.ScreenInfo[5].Y != 0) {
        IO.ANSIGOTOXY(IO.ScreenInfo[5].X, IO.ScreenInfo[5].Y);
        IO.OUTRAW(bar);
    }
    if (IO.ScreenInfo[4].Y != 0) {
        IO.ANSIGOTOXY(IO.ScreenInfo[4].X, IO.ScreenInfo[4].Y);
        IO.ANSICOLOR(static_cast<uint8_t>(IO.ScreenInfo[4].A));
        std::string value = STRI2S(percent);
        // Padded to three places, so a 7 printed after a 100 leaves no old digits behind.
        if (value.size() < 3) value = std::string(3 - value.size(), ' ') + value;
        IO.OUTRAW(value);
    }
    // Questions and notes go where the template ended.
    IO.ANSIGOTOXY(ViewPromptX, ViewPromptY);
}

// Loads the current message, shows it under the R Template and draws its first lines. The marks,
// text area and prompt position are all taken anew, so keys that only scroll must not come through
// here.
void TLightbar::ShowMessage(bool Raise) {
    SETNODEACTION(S.GETPROMPT(348), false);
    R.SETMESSAGESECURITY();
    // The received mark is set and written only once, and only for a message addressed to the
    // caller.
    if (R.ToCaller() && !J.ISRCVD()) {
        J.SETRCVD(true);
        J.REWRITEHDR();
    }
    // The pointer only moves up here, so going back to message 3 after reading 8 leaves it at 8.
    if (Raise && J.GETMSGNUM() > R.LastRead) R.LastRead = J.GETMSGNUM();
    IO.AllowArrow = 1;
    std::string reply;
    TMSGBASEJAM* base = &J;
    M.LOADWHOLEMESSAGE(base, R.Text, R.MessageID, reply, M.ShowKludges, true);
    // Comes after the load and before the template, so that the header values are there when the
    // display file is printed.
    R.ASSIGNHEADERINFO();
    ResetMarks();
    // Move codes are allowed only while the template itself is printed, then switched off again.
    IO.AllowMoveCodes = 1;
    IO.OUTFILE(M.MBase.RTemplate.str(), false, 0, false, false, true);
    IO.AllowMoveCodes = 0;
    ViewPromptX = CONSOLE ? static_cast<uint16_t>(CONSOLE->CursorX) : 1;
    ViewPromptY = CONSOLE ? static_cast<uint16_t>(CONSOLE->CursorY) : 1;
    TopLine = 1;
    PageFromMarks(TextTop, TextRows);
    DRAW_MSG_TEXT();
}

void TLightbar::ShowStoredText() {
    IO.ANSICLEAR();
    J.MSGTXTSTARTUP();
    while (!J.EOM() && !Ending()) {
        const char c = J.GETCHAR();
        IO.BUFADDCHAR(static_cast<uint8_t>(c));
        // Stored lines end in a bare CR, which alone would bring the cursor back onto the same
        // row.
        if (c == '\r') IO.BUFADDCHAR('\n');
    }
    IO.BUFFLUSH();
    IO.PAUSESCREEN();
}

// Returns false only for L, which asks for the index; the other ways out leave the reader. Before
// the next key, show decides whether the message is loaded and drawn again, and raise whether that
// may lift the last-read pointer. Both are true again for each key unless its handling clears
// them.
bool TLightbar::ANSI_VIEW_MESSAGE() {
    bool show = true;
    bool raise = true;
    while (!Ending()) {
        if (show) ShowMessage(raise);
        show = true;
        raise = true;
        IO.PURGEINPUTBUFFER();
        uint8_t key = IO.GETKEY();
        if (Ending() || (key == 255 && !KEYBOARD)) return true;
        const int lines = R.Text->LastLine;
        const int64_t current = J.GETMSGNUM();
        // Scrolls the text already loaded, without touching the base or the header.
        auto redraw = [&](int Top) {
            TopLine = Top;
            DRAW_MSG_TEXT();
        };
        if (IO.IsArrow) {
            show = false;
            switch (key) {
            case ExtHome:
                if (TopLine > 1) redraw(1);
                break;
            case ExtUp:
                if (TopLine > 1) redraw(TopLine - 1);
                break;
            case ExtPgUp:
                if (TopLine > 1) redraw(std::max(TopLine - TextRows, 1));
                break;
            case ExtDown:
                if (lines > BottomLine) redraw(TopLine + 1);
                break;
            case ExtPgDn:
                // With 50 lines and 18 rows, the first line goes from 1 to 19. The next step would
                // be 37, past 50 - 18 = 32, so it becomes 33 and the last page is full, showing 33
                // to 50.
                if (TextRows < lines)
                    redraw(TopLine + TextRows <= lines - TextRows ? TopLine + TextRows
                                                                  : lines - TextRows + 1);
                break;
            // A text of 10 lines on 18 rows would give -7, so the top is held at 1.
            case ExtEnd: redraw(std::max(lines - TextRows + 1, 1)); break;
            case ExtLeft:
                if (R.SEEKNEXTMSG(false, true)) show = true;
                else R.SeekOrStay(current, current);
                break;
            case ExtRight:
                // Going past the last message ends the reading instead of staying on it.
                if (!R.SEEKNEXTMSG(false, false)) return true;
                show = true;
                break;
            default: break;
            }
            continue;
        }
        key = static_cast<uint8_t>(UPCASE(static_cast<char>(key)));
        // Keys that R.KeySet does not hold are dropped here, so the cases below run only for keys
        // the reader allows. Escape alone passes without being in the set.
        if (key != KeyEscape && R.KeySet.find(static_cast<char>(key)) == std::string::npos) {
            show = false;
            continue;
        }
        const int64_t high = J.GETHIGHMSGNUM();
        switch (key) {
        case 'A': break;
        case 'D':
            PromptLine(ViewPromptX, ViewPromptY);
            if (IO.GETYN(S.GETPROMPT(402), true)) {
                J.DELETEMSG();
                // After deleting there is no current message to show, so the next one is taken,
                // and without one the viewer ends.
                if (!R.SEEKNEXTMSG(false, false)) return true;
            } else {
                R.SeekOrStay(current, current);
            }
            break;
        case 'E':
            M.EDITMESSAGE();
            R.ASSIGNHEADERINFO();
            break;
        case 'F': M.MOVEMESSAGE(true); break;
        case 'G':
            if (RefuseLeaving(ViewPromptX, ViewPromptY)) {
                show = false;
                break;
            }
            return true;
        case 'H':
            // Shown again without raising the pointer, as in the line reader.
            R.LastRead = current - 1;
            IO.PromptInfo[1] = STRI2S(R.LastRead);
            PromptLine(ViewPromptX, ViewPromptY);
            IO.OUTFULL(S.GETPROMPT(504));
            raise = false;
            break;
        case 'I':
            R.LastRead = high;
            PromptLine(ViewPromptX, ViewPromptY);
            R.REMOVENEWSCAN(495);
            return true;
        case 'J': {
            IO.PromptInfo[1] = STRI2S(current);
            IO.PromptInfo[2] = STRI2S(high);
            PromptLine(ViewPromptX, ViewPromptY);
            IO.OUTFULL(S.GETPROMPT(403));
            // The range is taken as 32-bit numbers and starts at 1, so the top is kept between 1
            // and INT32_MAX.
            const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(high, 1, INT32_MAX));
            // Zero means that a number was entered, found in RangeValue; with Enter or Q the
            // current message is simply shown again.
            if (IO.ONEKEYRANGE("\rQ", 1, top) == 0) R.SeekOrStay(IO.RangeValue, current);
            break;
        }
        case 'L': return false;
        case 'M':
            // The viewer goes on to the next message only after a successful move; a move that did
            // not happen shows the same one again.
            if (M.MOVEMESSAGE(false) && !R.SEEKNEXTMSG(false, false)) return true;
            break;
        case KeyEnter:
            // Enter first pages through a long text, and takes the next message only when its last
            // line is on the screen.
            if (TextRows < lines && BottomLine < lines) {
                show = false;
                redraw(TopLine + TextRows <= lines - TextRows ? TopLine + TextRows
                                                              : lines - TextRows + 1);
            } else if (!R.SEEKNEXTMSG(false, false)) {
                return true;
            }
            break;
        case 'N':
            if (!R.SEEKNEXTMSG(false, false)) return true;
            break;
        case 'P':
            if (!R.SEEKNEXTMSG(false, true)) {
                // There is nothing before the first message: the base goes back to the shown one,
                // and the screen is left as it is.
                R.SeekOrStay(current, current);
                show = false;
            }
            break;
        case KeyEscape:
        case 'Q':
            if (RefuseLeaving(ViewPromptX, ViewPromptY)) {
                show = false;
                break;
            }
            R.Continue = false;
            return true;
        case 'R': M.REPLYMESSAGE(R.Mode == 'E', true, R.MessageID); break;
        case 'T': {
            IO.PromptInfo[1] = M.MBase.Name.str();
            GETMESSAGESCAN(S.User->ThisUser.PermIdx, M.MBase, M.MScan);
            // A scan value other than 0 or 1 is not switched and gets prompt 406; turning it on
            // gives 405 and turning it off 404.
            uint16_t prompt = 406;
            if (M.MScan.NewScan == 0) {
                M.MScan.NewScan = 1;
                prompt = 405;
            } else if (M.MScan.NewScan == 1) {
                M.MScan.NewScan = 0;
                prompt = 404;
            }
            PUTMESSAGESCAN(S.User->ThisUser.PermIdx, M.MBase, M.MScan);
            PromptLine(ViewPromptX, ViewPromptY);
            IO.OUTFULL(S.GETPROMPT(prompt));
            break;
        }
        // The message is loaded again on the next turn of the loop, which is where the changed
        // setting takes effect.
        case 'V': M.ShowKludges = !M.ShowKludges; break;
        case 'X': M.EXPORTMESSAGE(); break;
        case '[':
        case ']':
            // A linked message is read only where the caller may read it.
            if (!R.SeekLinked(key == '[' ? J.GETREPLYTO() : J.GETREPLYFIRST())) {
                PromptLine(ViewPromptX, ViewPromptY);
                IO.OUTFULL(S.GETPROMPT(key == '[' ? 128 : 199));
                // Without a redraw the note stays on the screen under the message.
                show = false;
            }
            break;
        case '>': {
            // Starts as the current message, so if the thread view leaves it unchanged, the same
            // message is sought again.
            int64_t chosen = current;
            M.VIEWTHREAD(R, chosen);
            if (!R.SeekLinked(chosen)) R.SeekOrStay(current, current);
            break;
        }
        case '$': ShowStoredText(); break;
        case '?': IO.OUTFILE("amsghlp2", true, 0, false, true, true); break;
        default: show = false; break;
        }
    }
    return true;
}

void TLightbar::ANSI_READ_MESSAGES() {
    if (Ending()) return;
    const RECUSER& u = S.User->ThisUser;
    // NoIndex overrides the caller's own setting, of which there is one for mode E and one for the
    // other modes.
    const bool index = !R.NoIndex && (R.Mode == 'E' ? u.UseEIndex != 0 : u.UseMIndex != 0);
    if (index) {
        ANSI_MESSAGE_INDEX();
        return;
    }
    // Starting in the viewer, the index is reached only through L and begins at the message then
    // current. With no message to read, nothing is shown.
    if (R.SEEKNEXTMSG(true, false) && !ANSI_VIEW_MESSAGE() && !Ending()) ANSI_MESSAGE_INDEX();
}

}  // namespace

void TMsgBase::ANSI_READ_MESSAGES(TMsgReader& Reader) {
    // The viewer uses the reader's text buffer and the caller's settings without testing them, so
    // they are required here.
    if (!Owner || !Owner->User || !Reader.Text) return;
    TLightbar(*this, Reader).ANSI_READ_MESSAGES();
}
