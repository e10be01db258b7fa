#include "ui/bbs_Ansi_Help.h"

#include <algorithm>

#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Links.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

constexpr uint8_t KeyBackspace = 8, KeyEnter = 13, KeyEscape = 27, KeyDel = 127;
constexpr uint8_t ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K', ExtRight = 'M',
                  ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q';
const std::string LinkOpen = "<link=", LinkClose = "</link>";

// One link's markup taken out of Text at or after From: "<link=" target
// ">" is deleted, then the next "</link>" (a link without one runs to the
// line's end). False when no complete opening is left.
bool TakeLink(std::string& Text, std::size_t From, std::size_t& At, std::string& Target,
              std::size_t& Length) {
    At = Text.find(LinkOpen, From);
    if (At == std::string::npos) return false;
    const std::size_t gt = Text.find('>', At + LinkOpen.size());
    if (gt == std::string::npos) return false;
    Target = Text.substr(At + LinkOpen.size(), gt - At - LinkOpen.size());
    Text.erase(At, gt - At + 1);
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
    while (TakeLink(s, at, at, target, length)) {
    }
    return s;
}

bool TAnsiMenuHelp::READKEYWORDDATA() {
    Lines.clear();
    std::vector<std::string> file;
    if (!READTEXTLINES(FileName, file)) return false;
    const std::string marker = "<keyword> ";
    const std::string wanted = Keyword.substr(0, 20);
    std::size_t n = 0;
    for (; n < file.size(); ++n) {
        const std::size_t at = file[n].find(marker);
        if (at != std::string::npos && file[n].substr(at + marker.size()) == wanted) break;
    }
    if (n >= file.size()) return false;
    for (++n; n < file.size(); ++n) {
        // A tab as 8 blanks and other control bytes as a dot: sent as they
        // are they would move the cursor off the columns counted here.
        const std::string raw = ui::Printable(STRREPLACE(file[n], "\t", "        "));
        if (raw.find("<end>") != std::string::npos) return !Lines.empty();
        // Lines past the viewer's 200 are read over to find the topic's end.
        if (Lines.size() >= HelpMaxLines) continue;
        TLine line;
        line.Text = STRIPLINKS(raw).substr(0, 255);
        std::string plain = STRSTRIPPIPE(raw);
        std::size_t at = 0, length = 0;
        std::string target;
        while (TakeLink(plain, at, at, target, length)) {
            // Past ten links a line's further links are plain text; links
            // past the 255 columns shown are dropped.
            if (target.empty() || line.Links.size() >= HelpMaxLinks || at >= 255) continue;
            line.Links.push_back({target.substr(0, 20), static_cast<uint8_t>(at + 1),
                                  static_cast<uint8_t>(std::min<std::size_t>(length, 255 - at))});
        }
        Lines.push_back(std::move(line));
    }
    Lines.clear();
    return false;  // no "<end>": the topic does not count
}

void TAnsiMenuHelp::OPENHELP(const std::string& HelpName) {
    TBBSIO* io = ui::SessionIO();
    if (!io || !SESSION) return;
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
        if (!READTEXTLINES(FileName, probe)) return;
    }
    const std::string first = part[2].substr(0, 20);
    auto load = [&](const std::string& Wanted) {
        Keyword = Wanted.substr(0, 20);
        if (READKEYWORDDATA()) return true;
        if (Keyword == "INDEX") return false;
        Keyword = "INDEX";
        return READKEYWORDDATA();
    };
    if (io->Graphics == 0) {
        // The window and its links need cursor positioning: a plain-text
        // caller reads the topic as text, page by page, and its end waits
        // for a key so the next menu does not wipe it.
        if (!load(first)) return;
        const uint8_t pause = io->AllowPause;
        io->AllowPause = 1;
        io->PausePtr = 1;
        io->OUTRAWLN("");
        for (const TLine& line : Lines) {
            if (ui::ShuttingDown()) return;
            io->OUTFULLLN(line.Text);
            if (io->AllowPause && io->PausePtr >= io->ScreenRows) {
                const char k = io->MOREPROMPT();
                if (k == 'N') break;
                if (k == 'C') io->AllowPause = 0;
            }
        }
        io->AllowPause = pause;
        if (!ui::ShuttingDown()) io->PAUSESCREEN();
        return;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    auto showTemplate = [&]() {
        io->ScreenInfo[1] = io->ScreenInfo[2] = {};
        io->OUTFILE(part[1], false, 0, false, false, true);
        x1 = io->ScreenInfo[1].X;
        y1 = io->ScreenInfo[1].Y;
        x2 = io->ScreenInfo[2].X;
        y2 = io->ScreenInfo[2].Y;
    };
    // The menu comes back on a clear screen, not over the help window.
    auto finish = [&]() {
        io->ANSICOLOR(7);
        io->ANSICLEAR();
        io->BUFFLUSH();
    };
    showTemplate();
    if (!load(first)) {
        finish();
        return;
    }
    std::vector<std::string> history;
    ui::ArrowKeys arrows;
    bool leave = false;
    while (!leave && !ui::ShuttingDown()) {
        const int height = std::max(y2 - y1 + 1, 1), width = std::max(x2 - x1 + 1, 1);
        const int count = static_cast<int>(Lines.size());
        int top = 1, row = 1, sel = 1;
        auto lineAt = [&](int Row) -> TLine* {
            const int n = top + Row - 1;
            return n >= 1 && n <= count ? &Lines[static_cast<std::size_t>(n - 1)] : nullptr;
        };
        auto drawLink = [&](int Row, int Index, bool On) {
            const TLine* l = lineAt(Row);
            if (!l || Index < 1 || Index > static_cast<int>(l->Links.size())) return;
            const TLink& k = l->Links[static_cast<std::size_t>(Index - 1)];
            if (k.Column > width) return;
            const std::string plain = STRSTRIPPIPE(l->Text);
            std::string shown = k.Column <= plain.size() ? plain.substr(k.Column - 1u, k.Length) : "";
            shown = shown.substr(0, static_cast<std::size_t>(width - k.Column + 1));
            WRITEXY(static_cast<uint16_t>(x1 + k.Column - 1), static_cast<uint16_t>(y1 + Row - 1),
                    On ? 31 : 9, shown);
            if (On)
                io->ANSIGOTOXY(static_cast<uint16_t>(std::max(x1 + k.Column - 1, 1)),
                               static_cast<uint16_t>(std::max(y1 + Row - 1, 1)));
        };
        auto drawPage = [&]() {
            for (int r = 1; r <= height; ++r) {
                const TLine* l = lineAt(r);
                WRITEXYPIPE(static_cast<uint16_t>(x1), static_cast<uint16_t>(y1 + r - 1), 7,
                            static_cast<int16_t>(width), l ? l->Text : "");
                if (l)
                    for (int k = 1; k <= static_cast<int>(l->Links.size()); ++k) drawLink(r, k, false);
            }
        };
        auto place = [&]() {
            const TLine* l = lineAt(row);
            if (l && !l->Links.empty()) {
                sel = std::clamp(sel, 1, static_cast<int>(l->Links.size()));
                drawLink(row, sel, true);
            } else {
                sel = 1;
                io->ANSIGOTOXY(static_cast<uint16_t>(std::max(x1, 1)),
                               static_cast<uint16_t>(std::max(y1 + row - 1, 1)));
            }
        };
        auto unhighlight = [&]() { drawLink(row, sel, false); };
        auto pageDown = [&]() {
            if (count <= height) {
                row = count;
            } else if (top + height > count - height) {
                top = count - height + 1;
                row = height;
            } else {
                top += height;
            }
        };
        drawPage();
        for (int r = 1; r <= height; ++r)
            if (lineAt(r) && !lineAt(r)->Links.empty()) {
                row = r;
                break;
            }
        place();
        // Keys until the topic changes (next) or the viewer is left.
        bool next = false;
        while (!next && !leave && !ui::ShuttingDown()) {
            io->BUFFLUSH();
            bool ext;
            const uint8_t k = ui::ReadKey(ext);
            if (ui::ShuttingDown()) break;
            const TLine* l = lineAt(row);
            const int links = l ? static_cast<int>(l->Links.size()) : 0;
            std::string go;  // a keyword to load
            bool back = false;
            if (!ext && k == KeyEscape) {
                leave = true;
                continue;
            }
            if (!ext && (k == KeyBackspace || k == KeyDel)) {
                back = true;
            } else if (!ext && k == KeyEnter && links > 0) {
                const std::string target = l->Links[static_cast<std::size_t>(sel - 1)].Target;
                if (target == "@PREV") {
                    back = true;
                } else if (target[0] == '!' || target[0] == '[') {
                    io->ANSICOLOR(7);
                    if (target[0] == '!') {
                        SESSIONLINKS->ExecuteKPL(nullptr, target.substr(1), false);
                    } else {
                        std::size_t at = 0;
                        while (at < target.size()) {
                            std::size_t end = target.find(']', at);
                            if (end == std::string::npos) end = target.size();
                            const std::string group = target.substr(at + 1, end > at ? end - at - 1 : 0);
                            const std::size_t semi = group.find(';');
                            if (SESSION->Menu && !group.empty())
                                SESSION->Menu->EXECUTECOMMAND(group.substr(0, std::min<std::size_t>(semi, 2)),
                                                              semi == std::string::npos ? "" : group.substr(semi + 1));
                            at = end + 1;
                        }
                    }
                    showTemplate();
                    if (!READKEYWORDDATA()) leave = true;
                    next = true;
                    continue;
                } else {
                    if (history.size() >= HelpMaxHistory) history.erase(history.begin());
                    history.push_back(Keyword);
                    go = target;
                }
            } else if (ext) {
                switch (k) {
                case ExtUp:
                    if (row == 1 && top > 1) {
                        --top;
                        drawPage();
                    } else if (row > 1) {
                        unhighlight();
                        --row;
                    }
                    break;
                case ExtDown:
                    if (row == height && top + height - 1 < count) {
                        ++top;
                        drawPage();
                    } else if (row < height && top + row - 1 < count) {
                        unhighlight();
                        ++row;
                    }
                    break;
                case ExtLeft:
                    if (links > 0 && sel > 1) {
                        unhighlight();
                        --sel;
                    }
                    break;
                case ExtRight:
                    if (sel < links) {
                        unhighlight();
                        ++sel;
                    }
                    break;
                case ExtPgUp:
                    if (top - height > 0) {
                        top -= height;
                        drawPage();
                    } else if (top != 1 || row != 1) {
                        top = row = 1;
                        drawPage();
                    }
                    break;
                case ExtHome:
                    if (top != 1 || row != 1) {
                        top = row = 1;
                        drawPage();
                    }
                    break;
                case ExtPgDn:
                case ExtEnd:
                    if (top + height > count) {
                        unhighlight();
                        row = count - top + 1;
                    } else {
                        if (k == ExtPgDn)
                            pageDown();
                        else
                            while (count - height - 1 > top) pageDown();
                        drawPage();
                    }
                    break;
                default:
                    break;
                }
            }
            if (back) {
                if (!history.empty()) {
                    go = history.back();
                    history.pop_back();
                } else {
                    go = first;
                }
            }
            if (!go.empty()) {
                if (!load(go)) leave = true;
                next = true;
                continue;
            }
            place();
        }
    }
    finish();
}
