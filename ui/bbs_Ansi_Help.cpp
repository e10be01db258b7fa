/*
 * Finds a topic in a help text file, splits its links from its text, and lets the caller read it
 * page by page or walk its links inside a window. OPENHELP picks the file and starts a
 * THelpWindow, which reads topics through the help object's Keyword and Lines: Load sets Keyword,
 * READKEYWORDDATA fills Lines. For callers with graphics, Run loops over topics and Key over
 * keystrokes; a TStep result tells Run whether to keep reading keys, draw the newly loaded topic
 * or leave. Row and Sel name the current link, so the old highlight has to be removed before
 * either changes. A plain-text caller gets the same Lines without the window.
 */
#include "ui/bbs_Ansi_Help.h"

#include <algorithm>
#include <utility>

#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_BaseLists.h"
#include "session/BBS_Links.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

constexpr uint8_t KeyBackspace = 8, KeyEnter = 13, KeyEscape = 27, KeyDel = 127;
// Compared only when ReadKey reports an extended key, so a typed letter H is not taken for the up
// arrow.
constexpr uint8_t ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K', ExtRight = 'M',
                  ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q';
const std::string LinkOpen = "<link=", LinkClose = "</link>";

// One link's markup taken out of Text at or after From: "<link=" target
// ">" is deleted, then the next "</link>" (a link without one runs to the
// line's end). False when no complete opening is left.
bool TakeLink(std::string& Text, std::size_t From, std::size_t& At, std::string& Target,
              std::size_t& Length) {
    // Worked example: "See <link=INDEX>the index</link> now" gives At 4, Target "INDEX" and Length
    // 9, and leaves "See the index now".
    At = Text.find(LinkOpen, From);
    if (At == std::string::npos) return false;
    const std::size_t gt = Text.find('>', At + LinkOpen.size());
    // An opening without its ">" is not markup: Text is left as it is and the scan of the line
    // stops here.
    if (gt == std::string::npos) return false;
    Target = Text.substr(At + LinkOpen.size(), gt - At - LinkOpen.size());
    Text.erase(At, gt - At + 1);
    // The opening is already erased, so At is now the first character of the link's text and the
    // distance to the closing is its length.
    const std::size_t end = Text.find(LinkClose, At);
    if (end == std::string::npos) {
        Length = Text.size() - At;
    } else {
        Text.erase(end, LinkClose.size());
        Length = end - At;
    }
    return true;
}

}  // namespace

TAnsiMenuHelp::TAnsiMenuHelp() = default;

TAnsiMenuHelp::~TAnsiMenuHelp() = default;

std::string TAnsiMenuHelp::STRIPLINKS(const std::string& Line) {
    std::string s = Line;
    std::size_t at = 0, length = 0;
    std::string target;
    // The next search starts where the last link's text begins, which finds a link that follows
    // directly. Each round erases an opening, so the loop ends.
    while (TakeLink(s, at, at, target, length)) {
    }
    return s;
}

bool TAnsiMenuHelp::READKEYWORDDATA() {
    Lines.clear();
    std::vector<std::string> file;
    if (!READTEXTLINES(FileName, file)) return false;
    const std::string marker = "<keyword> ";
    // The rest of the marker's line has to equal these at most 20 characters exactly, case and
    // trailing characters included.
    const std::string wanted = Keyword.substr(0, 20);
    std::size_t n = 0;
    for (; n < file.size(); ++n) {
        const std::size_t at = file[n].find(marker);
        if (at != std::string::npos && file[n].substr(at + marker.size()) == wanted) break;
    }
    if (n >= file.size()) return false;
    // Starts on the line after the marker, which is not part of the topic's text.
    for (++n; n < file.size(); ++n) {
        // A tab as 8 blanks and other control bytes as a dot: sent as they
        // are they would move the cursor off the columns counted here.
        const std::string raw = ui::Printable(STRREPLACE(file[n], "\t", "        "));
        // The whole line holding "<end>" is dropped. A topic with no lines before it counts as not
        // found, which sends Load to INDEX.
        if (raw.find("<end>") != std::string::npos) return !Lines.empty();
        // Lines past the viewer's 200 are read over to find the topic's end.
        if (Lines.size() >= HelpMaxLines) continue;
        TLine line;
        line.Text = STRIPLINKS(raw).substr(0, 255);
        // Colour codes go before the links are measured, because a link's Column counts visible
        // characters only. DrawLink strips the same codes before it cuts out the link's text, so
        // both count alike.
        std::string plain = STRSTRIPPIPE(raw);
        std::size_t at = 0, length = 0;
        std::string target;
        while (TakeLink(plain, at, at, target, length)) {
            // Past ten links a line's further links are plain text; links
            // past the 255 columns shown are dropped.
            if (target.empty() || line.Links.size() >= HelpMaxLinks || at >= 255) continue;
            // Both numbers have to fit a byte: a link at offset 250 with 10 characters is stored
            // as Column 251 and Length 5, ending on column 255. An empty target never gets here,
            // so the code that follows a link may look at its first character.
            line.Links.push_back({target.substr(0, 20), static_cast<uint8_t>(at + 1),
                                  static_cast<uint8_t>(std::min<std::size_t>(length, 255 - at))});
        }
        Lines.push_back(std::move(line));
    }
    Lines.clear();
    return false;  // no "<end>": the topic does not count
}

namespace {

// One run of the viewer: the topic shown, the caller's place in it, the
// window the template marks and the topics to go back to.
class THelpWindow {
public:
    THelpWindow(TAnsiMenuHelp& Help, TBBSIO& IO, std::string Template, std::string First)
        : Help(Help), IO(IO), Template(std::move(Template)), First(std::move(First)) {}

    // The window and its links need cursor positioning: a plain-text caller
    // reads the topic as text, page by page, and its end waits for a key so
    // the next menu does not wipe it.
    void RunPlain();
    void Run();

private:
    using TLine = TAnsiMenuHelp::TLine;
    using TLink = TAnsiMenuHelp::TLink;
    // What a key leads to: more keys on this topic, another topic, the end.
    enum class TStep { Stay, Next, Leave };

    // Makes Wanted the current topic, or INDEX when Wanted is not found. Keyword then names the
    // topic really loaded, which is what the history keeps and what RunLink reads again.
    bool Load(const std::string& Wanted);
    void ShowTemplate();
    // The menu comes back on a clear screen, not over the help window.
    void Finish();
    const TLine* LineAt(int Row) const;
    void DrawLink(int Row, int Index, bool On);
    void DrawPage();
    void Place();
    void Unhighlight() { DrawLink(Row, Sel, false); }
    void PageDown();
    // A new topic drawn, the cursor on the first line that has a link.
    void StartTopic();
    TStep Key(uint8_t K, bool Ext);
    void Move(uint8_t K);
    // A link that runs a KPL script ("!") or menu commands ("[" ... "]").
    TStep RunLink(const std::string& Target);

    TAnsiMenuHelp& Help;
    TBBSIO& IO;
    const std::string Template, First;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int Height = 1, Width = 1, Count = 0, Top = 1, Row = 1, Sel = 1;
    std::vector<std::string> History;
};

bool THelpWindow::Load(const std::string& Wanted) {
    Help.Keyword = Wanted.substr(0, 20);
    if (Help.READKEYWORDDATA()) return true;
    // INDEX itself was just tried, so a second attempt would read the file again for nothing.
    if (Help.Keyword == "INDEX") return false;
    Help.Keyword = "INDEX";
    return Help.READKEYWORDDATA();
}

void THelpWindow::RunPlain() {
    if (!Load(First)) return;
    // The caller's own pause setting is put back after the text; leaving the list early uses break
    // so that this still happens.
    const uint8_t pause = IO.AllowPause;
    IO.AllowPause = 1;
    IO.PausePtr = 1;
    IO.OUTRAWLN("");
    for (const TLine& line : Help.Lines) {
        if (ui::ShuttingDown()) return;
        IO.OUTFULLLN(line.Text);
        if (!LISTNEXTLINE(SESSION)) break;
    }
    IO.AllowPause = pause;
    if (!ui::ShuttingDown()) IO.PAUSESCREEN();
}

void THelpWindow::ShowTemplate() {
    // Cleared first, so a template without the marks gives zeros and not the window of an earlier
    // screen. StartTopic turns zeros into a window of one row and one column.
    IO.ScreenInfo[1] = IO.ScreenInfo[2] = {};
    IO.OUTFILE(Template, false, 0, false, false, true);
    X1 = IO.ScreenInfo[1].X;
    Y1 = IO.ScreenInfo[1].Y;
    X2 = IO.ScreenInfo[2].X;
    Y2 = IO.ScreenInfo[2].Y;
}

void THelpWindow::Finish() {
    IO.ANSICOLOR(7);
    IO.ANSICLEAR();
    IO.BUFFLUSH();
}

const TAnsiMenuHelp::TLine* THelpWindow::LineAt(int R) const {
    const int n = Top + R - 1;
    return n >= 1 && n <= Count ? &Help.Lines[static_cast<std::size_t>(n - 1)] : nullptr;
}

// Draws one link over its line's text, highlighted or not. A row or index without a link draws
// nothing, so Unhighlight can be called on any row.
void THelpWindow::DrawLink(int R, int Index, bool On) {
    const TLine* l = LineAt(R);
    if (!l || Index < 1 || Index > static_cast<int>(l->Links.size())) return;
    const TLink& k = l->Links[static_cast<std::size_t>(Index - 1)];
    if (k.Column > Width) return;
    const std::string plain = STRSTRIPPIPE(l->Text);
    // The stored text is cut at 255 characters with its colour codes counted, so it can end before
    // a link's column; the link is then empty.
    std::string shown = k.Column <= plain.size() ? plain.substr(k.Column - 1u, k.Length) : "";
    // Keeps the link inside the window: with Width 40, a link of 10 characters at column 35 shows
    // its first 6.
    shown = shown.substr(0, static_cast<std::size_t>(Width - k.Column + 1));
    WRITEXY(static_cast<uint16_t>(X1 + k.Column - 1), static_cast<uint16_t>(Y1 + R - 1), On ? 31 : 9,
            shown);
    if (On)
        IO.ANSIGOTOXY(static_cast<uint16_t>(std::max(X1 + k.Column - 1, 1)),
                      static_cast<uint16_t>(std::max(Y1 + R - 1, 1)));
}

// Writes every row of the window, with empty text past the topic's end, then the row's links
// unselected on top. The selected link is highlighted afterwards by Place.
void THelpWindow::DrawPage() {
    for (int r = 1; r <= Height; ++r) {
        const TLine* l = LineAt(r);
        WRITEXYPIPE(static_cast<uint16_t>(X1), static_cast<uint16_t>(Y1 + r - 1), 7,
                    static_cast<int16_t>(Width), l ? l->Text : "");
        if (l)
            for (int k = 1; k <= static_cast<int>(l->Links.size()); ++k) DrawLink(r, k, false);
    }
}

void THelpWindow::Place() {
    const TLine* l = LineAt(Row);
    if (l && !l->Links.empty()) {
        // Sel is carried over from the row before: coming from link 3 to a row with two links
        // selects link 2.
        Sel = std::clamp(Sel, 1, static_cast<int>(l->Links.size()));
        DrawLink(Row, Sel, true);
    } else {
        Sel = 1;
        IO.ANSIGOTOXY(static_cast<uint16_t>(std::max(X1, 1)), static_cast<uint16_t>(std::max(Y1 + Row - 1, 1)));
    }
}

// Moves a full page while another full page remains, else to the last page with the cursor on its
// bottom row. With 50 lines and a height of 20, Top goes 1, 21, 31.
void THelpWindow::PageDown() {
    if (Count <= Height) {
        Row = Count;
    } else if (Top + Height > Count - Height) {
        Top = Count - Height + 1;
        Row = Height;
    } else {
        Top += Height;
    }
}

// Needs the topic in Lines and the corners from ShowTemplate. Without a link on the first page the
// cursor stays on row 1.
void THelpWindow::StartTopic() {
    Height = std::max(Y2 - Y1 + 1, 1);
    Width = std::max(X2 - X1 + 1, 1);
    Count = static_cast<int>(Help.Lines.size());
    Top = Row = Sel = 1;
    DrawPage();
    for (int r = 1; r <= Height; ++r)
        if (LineAt(r) && !LineAt(r)->Links.empty()) {
            Row = r;
            break;
        }
    Place();
}

THelpWindow::TStep THelpWindow::RunLink(const std::string& Target) {
    IO.ANSICOLOR(7);
    if (Target[0] == '!') {
        SESSIONLINKS->ExecuteKPL(nullptr, Target.substr(1), false);
    } else {
        // Each group is a command of at most two characters and its data: "[XX;12][YY]" runs XX
        // with "12", then YY with empty data. A last group without "]" runs to the end of the
        // target.
        std::size_t at = 0;
        while (at < Target.size()) {
            std::size_t end = Target.find(']', at);
            if (end == std::string::npos) end = Target.size();
            const std::string group = Target.substr(at + 1, end > at ? end - at - 1 : 0);
            const std::size_t semi = group.find(';');
            if (SESSION->Menu && !group.empty())
                SESSION->Menu->EXECUTECOMMAND(group.substr(0, std::min<std::size_t>(semi, 2)),
                                              semi == std::string::npos ? "" : group.substr(semi + 1));
            at = end + 1;
        }
    }
    // The script or command may have drawn over the window, so the template is shown again and the
    // same topic read anew. Next makes Run draw it from the top.
    ShowTemplate();
    return Help.READKEYWORDDATA() ? TStep::Next : TStep::Leave;
}

void THelpWindow::Move(uint8_t K) {
    const TLine* l = LineAt(Row);
    const int links = l ? static_cast<int>(l->Links.size()) : 0;
    switch (K) {
    case ExtUp:
        // At the window's edge the text scrolls and DrawPage repaints every link unselected;
        // inside the window only the old row's highlight has to go, before Row changes.
        if (Row == 1 && Top > 1) {
            --Top;
            DrawPage();
        } else if (Row > 1) {
            Unhighlight();
            --Row;
        }
        break;
    case ExtDown:
        // Top + Height - 1 is the last line shown, Top + Row - 1 the line the cursor is on;
        // neither may pass Count.
        if (Row == Height && Top + Height - 1 < Count) {
            ++Top;
            DrawPage();
        } else if (Row < Height && Top + Row - 1 < Count) {
            Unhighlight();
            ++Row;
        }
        break;
    case ExtLeft:
        if (links > 0 && Sel > 1) {
            Unhighlight();
            --Sel;
        }
        break;
    case ExtRight:
        if (Sel < links) {
            Unhighlight();
            ++Sel;
        }
        break;
    case ExtPgUp:
        // With a height of 20, Top 21 goes back to 1 and keeps the row. From Top 15 no full page
        // is left above, so the view jumps to the first line.
        if (Top - Height > 0) {
            Top -= Height;
            DrawPage();
        } else if (Top != 1 || Row != 1) {
            Top = Row = 1;
            DrawPage();
        }
        break;
    case ExtHome:
        if (Top != 1 || Row != 1) {
            Top = Row = 1;
            DrawPage();
        }
        break;
    case ExtPgDn:
    case ExtEnd:
        // The last line is already in view, so only the cursor moves: 12 lines in a window of 20
        // put it on row 12.
        if (Top + Height > Count) {
            Unhighlight();
            Row = Count - Top + 1;
        } else {
            if (K == ExtPgDn)
                PageDown();
            else
                while (Count - Height - 1 > Top) PageDown();
            DrawPage();
        }
        break;
    default:
        break;
    }
}

THelpWindow::TStep THelpWindow::Key(uint8_t K, bool Ext) {
    const TLine* l = LineAt(Row);
    const int links = l ? static_cast<int>(l->Links.size()) : 0;
    std::string go;  // a keyword to load
    bool back = false;
    if (!Ext && K == KeyEscape) return TStep::Leave;
    // Terminals differ in which of the two codes their backspace key sends.
    if (!Ext && (K == KeyBackspace || K == KeyDel)) {
        back = true;
    } else if (!Ext && K == KeyEnter && links > 0) {
        // A copy, because loading another topic clears Lines and the link with it.
        const std::string target = l->Links[static_cast<std::size_t>(Sel - 1)].Target;
        if (target == "@PREV") {
            back = true;
        } else if (target[0] == '!' || target[0] == '[') {
            return RunLink(target);
        } else {
            // The history is bounded by dropping its oldest topic, so going back still works for
            // the latest ones.
            if (History.size() >= HelpMaxHistory) History.erase(History.begin());
            History.push_back(Help.Keyword);
            go = target;
        }
    } else if (Ext) {
        Move(K);
    }
    if (back) {
        if (!History.empty()) {
            go = History.back();
            History.pop_back();
        } else {
            // With nothing to go back to, the viewer returns to the topic it was opened with.
            go = First;
        }
    }
    // Going back adds nothing to the history, so repeated presses walk further back.
    if (!go.empty()) return Load(go) ? TStep::Next : TStep::Leave;
    Place();
    return TStep::Stay;
}

void THelpWindow::Run() {
    ShowTemplate();
    if (!Load(First)) {
        Finish();
        return;
    }
    ui::ArrowKeys arrows;
    bool leave = false;
    while (!leave && !ui::ShuttingDown()) {
        StartTopic();
        // Keys until the topic changes or the viewer is left.
        TStep step = TStep::Stay;
        while (step == TStep::Stay && !ui::ShuttingDown()) {
            // The page has to reach the caller before the wait for a key.
            IO.BUFFLUSH();
            bool ext;
            const uint8_t k = ui::ReadKey(ext);
            // After a shutdown the key means nothing; step is still Stay, and the outer loop ends
            // on the same test.
            if (ui::ShuttingDown()) break;
            step = Key(k, ext);
        }
        leave = step == TStep::Leave;
    }
    Finish();
}

}  // namespace

void TAnsiMenuHelp::OPENHELP(const std::string& HelpName) {
    TBBSIO* io = ui::SessionIO();
    if (!io || !SESSION) return;
    // Parts that HelpName lacks stay empty, and text after a third ";" is ignored.
    std::vector<std::string> part(3);
    {
        std::size_t at = 0;
        for (int p = 0; p < 3; ++p) {
            const std::size_t end = HelpName.find(';', at);
            part[p] = HelpName.substr(std::min(at, HelpName.size()),
                                      end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? HelpName.size() : end + 1;
        }
    }
    FileName = part[0];
    if (FileName.find('/') == std::string::npos) FileName = SESSION->Theme.TextPath.str() + FileName;
    FileName += ".hlp";
    {
        std::vector<std::string> probe;
        // Tried before anything is drawn, so an unreadable help file leaves the caller's screen
        // alone.
        if (!READTEXTLINES(FileName, probe)) return;
    }
    THelpWindow window(*this, *io, part[1], part[2].substr(0, 20));
    if (io->Graphics == 0)
        window.RunPlain();
    else
        window.Run();
}
