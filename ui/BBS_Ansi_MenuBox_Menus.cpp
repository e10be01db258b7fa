// The theme lightbar menus of BBS_Ansi_MenuBox: THEMEVERTICALMENU and
// HORIZONTALMENU, which the display codes "#V" and "#H" show.
#include <algorithm>
#include <vector>

#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Session.h"

namespace {

// The codes below it mean arrows only when ReadKey reports an extended key. Typed as a plain key,
// 'H' is the letter H and may be the key of a menu entry.
constexpr uint8_t KeyEnter = 13, KeySpace = 32;
constexpr uint8_t ExtUp = 'H', ExtDown = 'P', ExtLeft = 'K', ExtRight = 'M';

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }

// Splits at commas and keeps empty pieces, because the vertical menu turns them into blank rows:
// "A-One,,B-Two" gives three entries, and a comma at the end adds an empty one. An empty list
// gives no entries.
std::vector<std::string> Entries(const std::string& Commands, std::size_t Most) {
    std::vector<std::string> r;
    std::size_t at = 0;
    while (r.size() < Most && at <= Commands.size() && !Commands.empty()) {
        std::size_t end = Commands.find(',', at);
        if (end == std::string::npos) end = Commands.size();
        r.push_back(Commands.substr(at, end - at));
        at = end + 1;
    }
    return r;
}

// Colour 0 would leave the text after the menu black on black: the menus
// end on the plain colour 7.
void EndColour(TBBSIO& IO) { IO.ANSICOLOR(7); }

}  // namespace

char THEMEVERTICALMENU(uint8_t Style, uint8_t X, uint8_t Y, const std::string& Header,
                       const std::string& Commands) {
    TBBSIO* io = ui::SessionIO();
    if (!io) return 0;
    struct Row {
        char Key;
        std::string Text;
        enum { Empty, Hidden, Shown } Kind;
    };
    // Each entry becomes one of three rows. "Q-Quit" is drawn and can be chosen, "Q-" gives a key
    // that works without a row, and an entry whose second character is not '-' leaves an empty
    // line in the box.
    std::vector<Row> rows;
    std::size_t longest = 0;
    int shown = 0;
    for (const std::string& e : Entries(Commands, 25)) {
        if (e.size() < 2 || e[1] != '-') {
            rows.push_back({0, "", Row::Empty});
            ++shown;
        } else if (STRSTRIPL(e.substr(2), ' ').empty()) {
            rows.push_back({Upper(e[0]), "", Row::Hidden});
        } else {
            rows.push_back({Upper(e[0]), e.substr(2, 70), Row::Shown});
            longest = std::max(longest, rows.back().Text.size());
            ++shown;
        }
    }
    // The row text is two blanks, the key, a blank and the entry text, so 4 cells come before the
    // text and 2 follow the longest one. With a longest text of 10, w is 16 and the frame runs
    // from X to X + 17.
    const int w = static_cast<int>(longest) + 6;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    RECTHEMEBOX rec{};
    THEMEBOXDEFAULTS(Style, rec, box);
    form.LoAttr = rec.BarLow;
    form.HiAttr = rec.BarHigh;
    form.LoKeyAttr = rec.BarLowKey;
    form.HiKeyAttr = rec.BarHighKey;
    // A help width of 0 makes BARON skip the help line. With EscExits off, Escape does not end the
    // form, so the caller gets a key from the list unless the session shuts down.
    form.HelpWidth = 0;
    form.EscExits = false;
    box.Header = Header;
    box.OPEN(X, Y, static_cast<int16_t>(X + w + 1), static_cast<int16_t>(Y + shown + 1));
    int r = 1;
    for (const Row& row : rows) {
        if (row.Kind == Row::Hidden) {
            // A hidden key moves on without raising r, just as it was left out of shown. Were
            // either counted, the rows and the height of the box would no longer agree.
            form.HiddenKeys += row.Key;
            continue;
        }
        if (row.Kind == Row::Shown) {
            const auto lx = static_cast<uint8_t>(X + 1), ly = static_cast<uint8_t>(Y + r);
            form.ADDNONE(row.Key, std::string("  ") + row.Key + " " + row.Text, lx, ly, lx, ly,
                         static_cast<uint8_t>(w), "");
        }
        ++r;
    }
    char key = 0;
    if (form.Count > 0 || !form.HiddenKeys.empty()) {
        // With only hidden keys the form has no item to run: read keys
        // until one of them comes.
        if (form.Count > 0) {
            key = form.EXECUTE(true);
        } else {
            while (!ui::ShuttingDown() && !key) {
                bool ext;
                const char k = Upper(static_cast<char>(ui::ReadKey(ext)));
                if (!ext && form.HiddenKeys.find(k) != std::string::npos) key = k;
            }
        }
    }
    // On shutdown EXECUTE returns its default, Escape, which is no choice here; 0 tells the caller
    // that nothing was picked.
    if (ui::ShuttingDown()) key = 0;
    // The key goes out twice, as the return value and as stuffed input. When the buffer already
    // holds 255 characters the stuffing is left out, but the key is still returned.
    if (key && io->KeyStuffBuf.size() < 255) {
        io->KeyStuffBuf += key;
        io->KeyStuffed = 1;
    }
    box.CLOSE();
    EndColour(*io);
    io->BUFFLUSH();
    return key;
}

char HORIZONTALMENU(uint8_t Attr, uint8_t SelectedAttr, uint8_t DescAttr, uint8_t Default,
                    const std::string& Commands) {
    TBBSIO* io = ui::SessionIO();
    if (!io) return 0;
    ui::ArrowKeys arrows;
    struct Item {
        char Key;
        std::string Text, Desc;
        int X;
    };
    std::vector<Item> items;
    bool descs = false;
    for (std::string e : Entries(Commands, 30)) {
        e = STRSTRIPL(e, ' ');
        if (e.empty()) continue;
        // The text starts at the third character, whatever the second one is. "Q-Quit[Leave now]"
        // gives key Q, text "Quit" and description "Leave now"; a '[' without a closing ']' stays
        // in the text.
        Item i{Upper(e[0]), e.size() > 2 ? e.substr(2) : "", "", 0};
        const std::size_t open = i.Text.find('[');
        const std::size_t close = open == std::string::npos ? open : i.Text.find(']', open);
        if (close != std::string::npos) {
            i.Desc = i.Text.substr(open + 1, std::min<std::size_t>(close - open - 1, 80));
            i.Text.erase(open, close - open + 1);
            descs = true;
        }
        i.Text = i.Text.substr(0, 40);
        items.push_back(i);
    }
    if (items.empty()) return 0;
    int row = CONSOLE ? CONSOLE->CursorY : 1;
    int x = CONSOLE ? CONSOLE->CursorX : 1;
    // The line feed comes before the row is read again because it may scroll the screen. The items
    // then go on the row above the cursor and the description on the cursor row. The column was
    // saved earlier, as the line feed changes it.
    if (descs) {
        io->OUTRAWLN("");
        row = CONSOLE ? CONSOLE->CursorY : row + 1;
    }
    const int descRow = row, itemRow = descs ? row - 1 : row;
    for (Item& i : items) {
        i.X = x;
        // Columns advance by the length without colour codes, since those take up no cells.
        x += static_cast<int>(STRSTRIPPIPE(i.Text).size());
    }
    auto draw = [&](std::size_t N, bool Selected) {
        const Item& i = items[N];
        if (!Selected) {
            WRITEXYPIPE(static_cast<uint16_t>(i.X), static_cast<uint16_t>(itemRow), Attr, 0, i.Text);
            return;
        }
        if (descs)
            WRITEXYPIPE(1, static_cast<uint16_t>(descRow), DescAttr,
                        static_cast<int16_t>(io->ScreenCols - 1), i.Desc);
        ui::WriteAt(i.X, itemRow, SelectedAttr, STRSTRIPPIPE(i.Text));
    };
    // Default counts from 1, so 2 selects index 1; 0 or a number past the last item falls back to
    // the first.
    std::size_t sel = Default >= 1 && Default <= items.size() ? Default - 1u : 0;
    for (std::size_t n = 0; n < items.size(); ++n) draw(n, false);
    draw(sel, true);
    char result = 0;
    while (!ui::ShuttingDown() && !result) {
        io->BUFFLUSH();
        bool ext;
        const uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        const std::size_t old = sel;
        if (ext && (k == ExtLeft || k == ExtUp)) {
            sel = sel == 0 ? items.size() - 1 : sel - 1;
        } else if ((ext && (k == ExtRight || k == ExtDown)) || (!ext && k == KeySpace)) {
            sel = sel + 1 == items.size() ? 0 : sel + 1;
        } else if (!ext && k == KeyEnter) {
            result = items[sel].Key;
        } else if (!ext) {
            const char key = Upper(static_cast<char>(k));
            for (std::size_t n = 0; n < items.size() && !result; ++n)
                if (items[n].Key == key) {
                    // The picked item is lit directly, not through draw, so its description is not
                    // written just before the menu ends. As sel keeps its value, the redraw below
                    // does not run either.
                    if (n != sel) {
                        draw(sel, false);
                        ui::WriteAt(items[n].X, itemRow, SelectedAttr, STRSTRIPPIPE(items[n].Text));
                    }
                    result = key;
                }
        }
        if (sel != old) {
            draw(old, false);
            draw(sel, true);
        }
    }
    EndColour(*io);
    if (descs) {
        io->ANSIGOTOXY(1, static_cast<uint16_t>(descRow));
        io->ANSICLREOL();
    } else {
        io->OUTRAWLN("");
    }
    io->BUFFLUSH();
    return result;
}
