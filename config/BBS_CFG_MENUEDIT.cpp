/*
 * Edits the menu files of a theme, from the choice of a file down to a single command of an item.
 * Control goes from the theme to PickMenuFile, then to EditMenuItems, which loads the file and
 * runs TItemList; from there EditItem opens an item and TCommandList its commands. All levels work
 * on the one loaded menu in the global MENUEDIT and set its Changed flag, and EditMenuItems alone
 * writes the file, after asking. The forms edit text in local strings and copy it into the menu
 * when they end, so only the final question can discard an edit.
 */
#include "config/BBS_CFG_MENUEDIT.h"

#include <algorithm>
#include <filesystem>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_MAIN.h"
#include "config/BBS_CFG_THEME.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "menus/BBS_Menus.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Edit_Ansi.h"

// The one menu being edited, with its name and Changed flag. Since it is global, functions such as
// MENUCOMMANDLIST depend on it without taking it as a parameter, and one process can edit only one
// menu at a time.
TMenuEditState MENUEDIT;

// Takes an image of the whole screen for the destructor to put back. Without a session or console
// Image stays null, and the destructor then does nothing.
TCfgScreenKeep::TCfgScreenKeep() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!io || !CONSOLE) return;
    Image = std::make_unique<TBUFFERIMAGEREC>();
    CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(io->ScreenCols), static_cast<uint8_t>(io->ScreenRows), *Image);
}

// The session is looked up again instead of being remembered, as it may have ended while the form
// was open.
TCfgScreenKeep::~TCfgScreenKeep() {
    TBBSIO* io = SESSION ? SESSION->IO : nullptr;
    if (!Image || !io) return;
    io->REMOTERESTORE(*Image);
    io->BUFFLUSH();
}

namespace {

constexpr char KeyEsc = 27, KeyEnter = 13, KeyCtrlE = 5, KeyCtrlL = 12;

// Also true when there is no session, so code that runs after this returned false may use SESSION
// without a test of its own.
bool ShuttingDown() { return !SESSION || SESSION->ShutDown; }

struct CatalogueEntry {
    const char* Code;
    const char* Text;
};

// In list order; "PA" first is the file-list menus' own entry.
constexpr CatalogueEntry Catalogue[] = {
    {"PA", "Do something special"},
    {"AE", "Autosig editor"}, {"AT", "Toggle autosig on/off"}, {"AV", "View autosig"},
    {"BA", "BBS list add"}, {"BL", "BBS list view extended"}, {"BS", "BBS list view"},
    {"DD", "Exec external program"}, {"D3", "Exec DOOR32 program"}, {"DX", "Exec /w DOSXTRN (Win32)"},
    {"FA", "File area change"}, {"FD", "Download file"}, {"FF", "Download filelist"},
    {"FG", "File group change"}, {"FI", "File index lister"}, {"FL", "List files"},
    {"FN", "New file scan"}, {"FP", "Set new filescan date"}, {"FS", "Search for files"},
    {"FU", "Upload files"}, {"FV", "View archive"}, {"FZ", "Toggle newscan bases"},
    {"F1", "(OP) Mass upload"}, {"F2", "(OP) Directory editor"}, {"F3", "Send file by location"},
    {"G1", "Show BBS history"}, {"GA", "ANSI art gallery"}, {"GD", "Display a file"},
    {"GE", "Edit user settings"}, {"GH", "Hangup"}, {"GI", "Hangup immediately"},
    {"GL", "Show last callers"}, {"GO", "Go to new menu"}, {"GN", "Show one-liners"},
    {"GP", "Page Sysop for chat"}, {"GR", "Return from gosub menu"}, {"GS", "Gosub to new menu"},
    {"GT", "Display line of text"}, {"GU", "Display user list"}, {"GV", "ANSI File viewer"},
    {"GX", "Execute KPL program"}, {"GY", "Execute Python 2 Script"}, {"GZ", "Execute Python 3 Script"},
    {"G?", "Open ANSI help browser"},
    {"IS", "Outbound SSH"}, {"IT", "Outbound TELNET"}, {"IR", "Outbound RLOGIN"},
    {"MA", "Message area change"}, {"MC", "Check e-mail"}, {"MD", "Set msg newscan date"},
    {"MF", "View draft msg posts"}, {"MG", "Message group change"}, {"MI", "Message Index Reader"},
    {"ML", "Nodelist browser"}, {"MM", "Send mass e-mail"}, {"MN", "Message new scan"},
    {"MP", "Post a message"}, {"MQ", "Message quick scan"}, {"MR", "Read messages"},
    {"MS", "Global message search"}, {"MV", "View sent e-mail"}, {"MW", "Send new e-mail"},
    {"MX", "Post text file to base"}, {"MZ", "Toggle new scan bases"},
    {"NA", "Set node action"}, {"NC", "Enter teleconference chat"}, {"NP", "Page user for private chat"},
    {"NS", "Send node message"}, {"NW", "Show whos online"},
    {"OS", "Set QWK scanned bases"}, {"OD", "Download QWK packet"}, {"OU", "Upload REP packet"},
    {"QA", "Add file to batch queue"}, {"QC", "Clear batch queue"}, {"QD", "Delete from batch queue"},
    {"QL", "List batch queue"},
    {"TD", "Deposit to time bank"}, {"TW", "Withdraw from time bank"},
    {"UF", "Edit Twit filter"},
    {"VA", "Create voting poll"}, {"VD", "Delete voting poll"}, {"VN", "Vote on new polls"},
    {"VR", "See poll results"}, {"VV", "Vote on a poll"},
    {"XA", "Matrix apply for access"}, {"XC", "Matrix password check"}, {"XL", "Matrix login"},
    {"XP", "Matrix page sysop"}, {"XV", "Matrix validate e-mail"},
    {"!C", "Create semaphore"}, {"!D", "Delete semaphore"}, {"!E", "Check for semaphore"},
    {"-B", "Break execution chain"}, {"-D", "Set access flags (set 2)"}, {"-F", "Set access flags (set 1)"},
    {"-G", "Show generated menu"}, {"-I", "Set menu timer"}, {"-K", "Add keys to input buffer"},
    {"-M", "Set Menu Marquee text"}, {"-N", "Ask Yes/No (default No)"}, {"-P", "Prompt for a password"},
    {"-R", "Reset OK ACS flags"}, {"-S", "Add text to Sysop log"}, {"-V", "Validate e-mail address"},
    {"-Y", "Ask Yes/No (default Yes)"},
    {"*1", "(OP) Edit text file"}, {"*2", "(OP) Edit ANSI file"}, {"*3", "(OP) Snoop user on node"},
    {"*4", "(OP) View Log Files"}, {"*#", "(OP) Edit menus"}, {"*A", "(OP) Edit Archives"},
    {"*D", "(OP) Kelvox-DOS"}, {"*E", "(OP) Edit Events"}, {"*F", "(OP) Edit File Bases"},
    {"*G", "(OP) Edit Message Groups"}, {"*L", "(OP) Edit Sec Levels"}, {"*M", "(OP) Edit Message Bases"},
    {"*P", "(OP) Edit Protocols"}, {"*R", "(OP) Edit File Groups"}, {"*S", "(OP) System Configuration"},
    {"*T", "(OP) Edit Themes"}, {"*U", "(OP) Edit Users"},
};

bool FileListMenu(const std::string& Name) { return Name == "flist_normal" || Name == "flist_full"; }

// Two spaces part the code from its text. GETCOMMAND relies on that: it takes the word before the
// first space as the code and the rest after the two spaces as the description.
std::string EntryText(const std::string& Code, const std::string& Text) { return Code + "  " + Text; }

std::string FirstWord(const std::string& Entry) { return STRWORDGET(1, Entry, ' '); }

// A list box in the editor's colours, run once; the chosen entry's index
// (from 1) on Enter, 0 otherwise.
int PickFromList(const std::vector<std::string>& Entries, int Current, const std::string* Title,
                 uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2) {
    if (!SESSION || !SESSION->IO) return 0;
    TAnsiListBox list;
    SETTHEMEBOX(nullptr, nullptr, &list, Title, nullptr, -1);
    if (Title) list.Box->Header = " " + *Title + " ";
    for (const std::string& e : Entries) list.ADD(e, 0);
    // Callers pass 0 when nothing matches, and the list then starts on its first entry.
    list.Current = static_cast<int16_t>(std::max(Current, 1));
    list.OPEN(X1, Y1, X2, Y2);
    list.CLOSE();
    // Any way out other than Enter counts as no choice. The shutdown test comes first, so a list
    // ended by a lost session does not return an entry.
    if (ShuttingDown() || list.ExitCode != KeyEnter || list.Current < 1) return 0;
    return list.Current;
}

}  // namespace

// ---- The command catalogue ------------------------------------------------------

std::vector<std::string> MENUCOMMANDLIST() {
    // Builds the list anew on each call, because its content depends on the name of the menu being
    // edited.
    std::vector<std::string> out;
    const bool flist = FileListMenu(MENUEDIT.Name);
    for (const CatalogueEntry& e : Catalogue) {
        const std::string code = e.Code;
        if (flist) {
            // For the two file-list menus only PA, DD and D3 pass: PA is the one catalogue code
            // that starts with 'P', and the other two are found in the string.
            if (code[0] == 'P' || std::string("DD,D3").find(code) != std::string::npos)
                out.push_back(EntryText(code, e.Text));
            continue;
        }
        // Ordinary menus get their own PA from the loop below, as "Prompt Command A". Without this
        // line the code would be listed twice and the wrong text would be found first.
        if (code == "PA") continue;
        out.push_back(EntryText(code, e.Text));
        // The 26 prompt commands PA to PZ are put in right after "-Y" instead of being spelled out
        // in the catalogue.
        if (code == "-Y")
            for (char c = 'A'; c <= 'Z'; ++c)
                out.push_back(EntryText(std::string("P") + c, std::string("Prompt Command ") + c));
    }
    return out;
}

// Does two jobs on the same list. With Describe it returns the text of Cmd and shows nothing;
// otherwise it lets the sysop pick and returns the new code, or Cmd itself when the list is left
// without a choice.
std::string GETCOMMAND(const std::string& Cmd, bool Describe) {
    const std::vector<std::string> entries = MENUCOMMANDLIST();
    int current = 0;
    // Positions count from 1, so 0 means not found, and the loop stops at the first match.
    for (std::size_t i = 0; i < entries.size() && !current; ++i)
        if (FirstWord(entries[i]) == Cmd) current = static_cast<int>(i) + 1;
    if (Describe) {
        if (!current) return "Unknown Command";
        const std::string& e = entries[static_cast<std::size_t>(current - 1)];
        // The entry "GO  Go to new menu" has its two spaces at index 2, so the text is taken from
        // index 4.
        return e.substr(e.find("  ") + 2);
    }
    const int chosen = PickFromList(entries, current, nullptr, 21, 5, 59, 20);
    if (!chosen) return Cmd;
    const std::string code = FirstWord(entries[static_cast<std::size_t>(chosen - 1)]);
    if (code != Cmd) MENUEDIT.Changed = true;
    return code;
}

// Only the first word of an entry is stored as a hot key; the rest explains it in the list. The
// words must therefore come first and contain no space.
const std::vector<std::string>& HOTKEYFUNCTIONS() {
    static const std::vector<std::string> words = {
        "FIRSTCMD   Auto run once when menu is loaded",
        "EVERY      Auto run before menu is displayed",
        "AFTER      Auto run after menu is displayed",
        "TIMER      Auto run at set time interval",
        "LINEFEED   Move to next line in generated menu",
        "UP", "DOWN", "LEFT", "RIGHT", "ENTER", "TAB", "ESCAPE", "HOME", "END", "PAGEUP", "PAGEDOWN"};
    return words;
}

// Opens the picker on the word that Key already holds, or on the first entry when Key is an
// ordinary key. Leaving without a choice keeps Key as it is.
void GETEXTENDEDKEY(std::string& Key) {
    const std::vector<std::string>& words = HOTKEYFUNCTIONS();
    int current = 1;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (FirstWord(words[i]) == Key) current = static_cast<int>(i) + 1;
    const std::string title = "HotKey Functions";
    const int chosen = PickFromList(words, current, &title, 16, 4, 66, 21);
    if (!chosen) return;
    const std::string word = FirstWord(words[static_cast<std::size_t>(chosen - 1)]);
    if (word != Key) MENUEDIT.Changed = true;
    Key = word;
}

// ---- The marquee form -------------------------------------------------------------

bool EDITMARQUEE(std::string& Text) {
    const TCfgScreenKeep keep;
    RECMENUMARQUEE m;
    PARSEMARQUEE(Text, m);
    std::string text = Text.substr(0, 255);
    bool active = m.Active != 0;
    // The form writes through pointers to bytes, so these three are edited in narrower copies.
    // Their largest limit, 160, fits a byte.
    uint8_t x = static_cast<uint8_t>(m.X), y = static_cast<uint8_t>(m.Y), size = static_cast<uint8_t>(m.Size);
    uint16_t offset = m.Offset, speed = m.Speed;
    uint8_t mode = m.Mode;
    bool changed = false;
    {
        TAnsiPageForm form("Menu Marquee");
        form.CREATEPAGE("Settings");
        form.ADDBOL("Active", &active, "Active");
        form.ADDINT(4, "X", 1, 160, &x, "Start X of scrolling field");
        form.ADDINT(4, "Y", 1, 60, &y, "Start Y of scrolling field");
        form.ADDINT(4, "Field Size", 1, 160, &size, "Size of scrolling field");
        form.ADDINT(5, "Offset", 1, 1024, &offset, "Start offset of text");
        form.ADDTOG("Scroll Type", 0, 1, "Scroll_Left Scroll_Right", &mode, "");
        form.ADDINT(5, "Speed", 100, 1000, &speed, "Milliseconds between scrolls (100-1000)");
        form.ADD(17, "Text", 50, 255, &text, "");
        form.EXECUTE();
        // Asked while the form still exists; the result has to outlive the block, which ends the
        // form before the string is put together.
        changed = form.CHANGED();
    }
    // Seven numbers stand before the text, and MarqueeText counts on that number and on the
    // semicolons between them.
    Text = STRI2S(active ? 1 : 0) + ";" + STRI2S(x) + ";" + STRI2S(y) + ";" + STRI2S(size) + ";" +
           STRI2S(offset) + ";" + STRI2S(mode) + ";" + STRI2S(speed) + ";" + text;
    Text = Text.substr(0, 255);
    return changed;
}

// ---- The settings form --------------------------------------------------------------

namespace {

// Opens the ANSI editor on a file that matches the menu's display file. An empty name, or a file
// list left without a choice, does nothing.
void EditDisplayFile(const std::string& DispFile, const RECTHEME& Theme) {
    std::string name = DispFile;
    // The search runs on an upper-case copy, so "@s" is found too. The marker is cut out so that
    // the pattern covers its variants: "main@S" becomes "main" and the list shows "main*".
    const std::size_t at = STRUPPER(name).find("@S");
    if (at != std::string::npos) name.erase(at, 2);
    if (name.empty()) return;
    std::string chosen;
    CFGSELECTFILE(chosen, 5, 20, Theme.TextPath.str() + name + "*", 1, 1, 1, -1);
    if (!chosen.empty()) EDITANSIFILE(true, false, chosen);
}

// The eighth ";"-separated word of a marquee string: its text.
std::string MarqueeText(const std::string& Marquee) {
    std::size_t at = 0;
    // Each pass steps over one word. In "1;10;24;60;1;0;100;Hello" the seventh semicolon stands
    // before "Hello", so at ends on the 'H'. A string with fewer than seven semicolons has no text
    // and gives an empty result.
    for (int n = 0; n < 7; ++n) {
        const std::size_t semi = Marquee.find(';', at);
        if (semi == std::string::npos) return {};
        at = semi + 1;
    }
    // The text runs to the next semicolon, or to the end of the string when none follows.
    const std::size_t end = Marquee.find(';', at);
    return Marquee.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

// Text and yes/no fields are edited in local copies, while the menu type, input types, margins,
// lightbar position and columns are changed directly in the menu. Escape therefore does not undo
// anything; it only ends the form.
void EDITSETTINGS(const RECTHEME& Theme) {
    // Declared first so that it is destroyed last, which puts the old screen back after the box
    // and form are gone.
    const TCfgScreenKeep keep;
    RecMenuInfo& h = MENUEDIT.Menu->Info;
    std::string desc = h.Description.str(), acs = h.ACS.str(), fallback = h.Fallback.str(),
                status = h.NodeStatus.str(), disp = h.DispFile.str(), header = h.Header.str(),
                prompt = h.Prompt.str();
    bool global = h.UseGlobal != 0, timer = h.ResetTimer != 0;

    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Menu Settings (" + MENUEDIT.Name + ")";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(3, 5, 77, 21);
    WRITEXY(5, 19, CFGTHEMETEXTLO, "Lightbar");
    WRITEXY(5, 15, CFGTHEMETEXTLO, "Menu Margins");
    WRITEXY(23, 15, CFGTHEMETEXTLO, "-        -         -         -         -         -  ");
    VERTICALLINE(18, 7, 19);
    VERTICALLINE(70, 7, 9);
    // Makes the form return on Ctrl-E although no field has that key; the loop below then opens
    // the display file.
    form.HiddenKeys = std::string(1, KeyCtrlE);
    form.ADDSTR('D', " Description", 4, 7, 20, 7, 14, 30, 30, &desc, "Description of menu");
    form.ADDSTR('A', " Access", 4, 8, 20, 8, 14, 30, 30, &acs, "Security requirements to access this menu");
    form.ADDSTR('B', " Fallback", 4, 9, 20, 9, 14, 20, 20, &fallback,
                "Menu loaded if user has no access (Blank/Last)");
    form.ADDTOG('T', " Menu Type", 4, 10, 20, 10, 14, 15, 0, 3,
                "Standard Lightbar Lightbar/Grid Lightbar/Prompt", &h.MenuType, "Type of menu");
    form.ADDTOG('I', " Input Type", 4, 11, 20, 11, 14, 12, 0, 2, "User_Defined HotKey LongKey",
                &h.InputType, "Input type for this menu");
    form.ADDTOG('C', " Input Chars", 4, 12, 20, 12, 14, 9, 0, 2, "Uppercase Lowercase Hidden",
                &h.InputChars, "Input format display");
    form.ADDSTR('N', " Node Status", 4, 13, 20, 13, 14, 30, 40, &status,
                "Node/User status set when this menu is loaded");
    form.ADDSTR('F', " Display File", 4, 14, 20, 14, 14, 20, 20, &disp,
                "Replaces generated menu @S=SecLvl (CTRL-E/Edit ANSI)");
    struct Margin {
        char Key;
        const char* Label;
        uint8_t X, FX;
        const char* Help;
    };
    // The position in this table is also the index into the menu's Margins, so the rows cannot be
    // reordered freely: index 0 is the left margin for 80 columns and index 5 the right one for
    // 160.
    static constexpr Margin Margins[6] = {
        {'8', "80L", 20, 24, "80 column left margin size (0/None)"},
        {'0', "80R", 29, 33, "80 column right margin size (0/None)"},
        {'2', "132L", 38, 43, "132 column left margin size (0/None)"},
        {'3', "132R", 48, 53, "132 column right margin size (0/None)"},
        {'1', "160L", 58, 63, "160 column left margin size (0/None)"},
        {'6', "160R", 68, 73, "160 column right margin size (0/None)"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const Margin& m = Margins[i];
        form.ADDBYTE(m.Key, m.Label, m.X, 15, m.FX, 15, static_cast<uint8_t>(std::string(m.Label).size()), 2,
                     2, 0, 60, &h.Margins[i], m.Help);
    }
    form.ADDPIPE('H', " Menu Header", 4, 16, 20, 16, 14, 56, 160, &header,
                 "Menu header displayed in generated menu");
    form.ADDPIPE('P', " Menu Prompt", 4, 17, 20, 17, 14, 56, 160, &prompt,
                 "Menu prompt displayed in generated menu");
    form.ADDNONE('M', " Marquee", 4, 18, 20, 18, 14, "Scrolling Marquee");
    form.ADDBYTE('X', "X", 20, 19, 22, 19, 1, 3, 3, 0, 160, &h.LightX,
                 "Locate to X coordinate after lightbar menu");
    form.ADDBYTE('Y', "Y", 27, 19, 29, 19, 1, 2, 2, 0, 60, &h.LightY,
                 "Locate to Y coordinate after lightbar menu");
    form.ADDBOL('G', " Use Global Menu", 52, 7, 72, 7, 17, 3, &global,
                "Include global menu options in this menu?");
    form.ADDBOL('V', " Activity Timer", 52, 8, 72, 8, 17, 3, &timer, "Reset timer count on all user activity");
    form.ADDTOG('L', " Display Columns", 52, 9, 72, 9, 17, 4, 0, 8, "Hide 1 2 3 4 5 6 7 8", &h.DispCols,
                "Number of columns in generated menu");
    bool redraw = true;
    while (!ShuttingDown()) {
        // The Marquee line is an item without a value of its own, so its text is written here on
        // each pass and shows a change as soon as the marquee form returns.
        WRITEXYPIPE(20, 18, 7, 56, MarqueeText(h.Marquee));
        const char k = form.EXECUTE(redraw);
        redraw = false;
        // Skips the key handling, but the copying below the loop still runs.
        if (ShuttingDown()) break;
        if (k == KeyCtrlE) {
            EditDisplayFile(disp, Theme);
            redraw = true;
        } else if (k == 'M') {
            if (EDITMARQUEE(h.Marquee)) MENUEDIT.Changed = true;
            redraw = true;
        } else if (k == KeyEsc) {
            break;
        }
        if (form.Changed) MENUEDIT.Changed = true;
    }
    // Both breaks leave the loop before its own test of the flag, so it is tested once more here.
    if (form.Changed) MENUEDIT.Changed = true;
    // The local copies go into the menu whether or not something changed; Changed alone decides if
    // the file is offered for saving.
    h.Description = desc;
    h.ACS = acs;
    h.Fallback = fallback;
    h.NodeStatus = status;
    h.DispFile = disp;
    h.Header = header;
    h.Prompt = prompt;
    h.UseGlobal = global ? 1 : 0;
    h.ResetTimer = timer ? 1 : 0;
    box.CLOSE();
}

// ---- The command and item forms ---------------------------------------------------------

namespace {

// Draws the command field and, in mode 1, lets the sysop choose a new code first. Data must point
// to the code as a std::string that lives as long as the form, which is why EditCommand passes the
// address of a local.
void CommandPicker(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto* code = static_cast<std::string*>(Data);
    if (Mode == 1) {
        const std::string chosen = GETCOMMAND(*code, false);
        if (chosen != *code) Changed = true;
        *code = chosen;
    }
    // The code is shown with its description, padded to the field size so that a longer earlier
    // text is wiped out.
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA,
            STRPADR(*code + "  " + GETCOMMAND(*code, true), Item.FieldSize, ' '));
}

// Works on local copies of the code, access and data strings and writes them back after the form;
// the grid event is changed in place.
void EditCommand(RecMenuCmd& Cmd) {
    const TCfgScreenKeep keep;
    std::string code = Cmd.Cmd.str(), acs = Cmd.ACS.str(), data = Cmd.Data.str();
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Menu Command";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(6, 8, 74, 14);
    form.ADDNONE('C', " Command", 8, 10, 22, 10, 12, "Menu command (Enter/Command list)");
    // Count is the number of the item just added, so these three lines must directly follow the
    // ADDNONE call they belong to.
    form.Item(form.Count).Custom = CommandPicker;
    form.Item(form.Count).CustomData = &code;
    form.Item(form.Count).FieldSize = 40;
    form.ADDSTR('A', " Access", 8, 11, 22, 11, 12, 30, 30, &acs, "Security requirements to run this command");
    form.ADDSTR('D', " Data", 8, 12, 22, 12, 12, 50, 250, &data, "Data of this command");
    form.ADDTOG('G', " Grid Event", 8, 13, 22, 13, 12, 8, 0, 10,
                "Selected Up Down Left Right Tab Escape PgUp PgDn Home End", &Cmd.GridEvent,
                "Lightbar grid event that runs this command");
    form.EXECUTE(true);
    if (form.Changed) MENUEDIT.Changed = true;
    Cmd.Cmd = code;
    Cmd.ACS = acs;
    Cmd.Data = data;
    box.CLOSE();
}

// The description is looked up by code, so a code outside the current menu's catalogue is listed
// as "Unknown Command".
std::string CommandListText(const RecMenuCmd& C, int N) {
    return STRPADL(STRI2S(N), 2, ' ') + "  " + STRPADR(C.Cmd.str(), 3, ' ') + STRPADR(GETCOMMAND(C.Cmd.str(), true), 27, ' ') +
           " " + C.Data.str();
}

// Moves element From to position To (both from 1) of a 1-based array.
template <typename A>
void MoveEntry(A& Array, int From, int To) {
    // Only one of the two loops runs. Swapping neighbours shifts the entries in between by one and
    // keeps their order: moving 2 to 4 in A B C D gives A C B D, then A C D B.
    while (From < To) {
        std::swap(Array[static_cast<std::size_t>(From)], Array[static_cast<std::size_t>(From + 1)]);
        ++From;
    }
    while (From > To) {
        std::swap(Array[static_cast<std::size_t>(From)], Array[static_cast<std::size_t>(From - 1)]);
        --From;
    }
}

// A position typed by the sysop, 1..Last; 0 when none.
int AskPosition(const std::string& Title, int Last) {
    // A number outside 1 to Last gives 0, and the callers take that as no move.
    const std::string t = INBOX(Title, "Move to position (1-" + STRI2S(Last) + "):", "", 3, 3, true, -1);
    const int64_t n = STRS2I(t);
    return n >= 1 && n <= Last ? static_cast<int>(n) : 0;
}

// The commands of an item.
class TCommandList : public TCfgListEditor {
public:
    // Keeps a reference to the item, so each change acts on the loaded menu at once and the item
    // must outlive the list.
    explicit TCommandList(RecMenuItem& AItem)
        : TCfgListEditor({"Commands", 4, 6, 76, 21, "##  Cmd Description                 Data",
                          "Press / for command list", 4, 8, 76, 19, "\r\x1b/", ""}),
          Item(AItem) {}

protected:
    void MAKELIST() override {
        for (int c = 1; c <= Item.CmdCount; ++c)
            List.ADD(CommandListText(*Item.Cmds[static_cast<std::size_t>(c)], c), 0);
        // An item without commands still gets one blank row. CmdCount is 0 then, so the test for a
        // valid row in ONKEY fails and only Insert has an effect.
        if (List.Count == 0) List.ADD("", 0);
    }
    bool ONKEY(char Key, bool) override {
        const int cur = CURRENT();
        const bool on = cur >= 1 && cur <= Item.CmdCount;
        if (Key == KeyEsc) return false;
        if (Key == KeyEnter && on) EditCommand(*Item.Cmds[static_cast<std::size_t>(cur)]);
        if (Key != '/') return true;
        const char c = GETCOMMANDOPTION(8, "I-Insert command|D-Delete command|M-Move command|", -1);
        if (c == 'I' && Item.CmdCount < MenuMaxCmds) {
            // A new command goes before the selected one, or to slot 1 when the item has none.
            const int pos = on ? cur : Item.CmdCount + 1;
            // Shifts from the top down, so no command is overwritten before it has moved.
            // Inserting at 2 of 3 moves slot 3 to 4 and 2 to 3, and slot 2 then takes the new
            // command. The limit tested above leaves room for the last step.
            for (int n = Item.CmdCount; n >= pos; --n)
                Item.Cmds[static_cast<std::size_t>(n + 1)] = std::move(Item.Cmds[static_cast<std::size_t>(n)]);
            ++Item.CmdCount;
            Item.Cmds[static_cast<std::size_t>(pos)] = std::make_unique<RecMenuCmd>();
            List.Current = static_cast<int16_t>(pos);
            MENUEDIT.Changed = true;
        } else if (c == 'D' && on) {
            // Closes the gap from the bottom up: the first assignment frees the deleted command,
            // and each later one moves its neighbour down.
            for (int n = cur; n < Item.CmdCount; ++n)
                Item.Cmds[static_cast<std::size_t>(n)] = std::move(Item.Cmds[static_cast<std::size_t>(n + 1)]);
            // When the last command is deleted the loop above does not run, and this is what frees
            // it. In the other cases the slot is already empty after the moves.
            Item.Cmds[Item.CmdCount].reset();
            --Item.CmdCount;
            MENUEDIT.Changed = true;
        } else if (c == 'M' && on) {
            const int to = AskPosition("Move Command", Item.CmdCount);
            if (to && to != cur) {
                MoveEntry(Item.Cmds, cur, to);
                List.Current = static_cast<int16_t>(to);
                MENUEDIT.Changed = true;
            }
        }
        return true;
    }

private:
    RecMenuItem& Item;
};

// The hot key field: Ctrl-L, on the field or while it is edited, opens the
// hot-key word picker.
struct HotKeyField {
    // Both pointers refer to locals of EditItem, the string being edited and the form, so this is
    // valid only while that form runs.
    std::string* Key;
    TAnsiMenuForm* Form;
};

// In mode 1 it reads a new key from the keyboard; in any mode it then draws the current one.
void EditHotKey(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto* f = static_cast<HotKeyField*>(Data);
    if (Mode == 1) {
        TAnsiMenuInput& in = *f->Form->Input;
        // The input object belongs to the form and serves its other fields too, so its exit keys
        // are saved here and put back after the entry.
        const std::string keys = in.ExitKeys;
        in.ExitKeys = std::string{KeyEnter, KeyEsc, KeyCtrlL};
        const std::string typed = in.GETSTR(Item.FieldX, Item.FieldY, Item.FieldSize, Item.MaxSize, 1, *f->Key);
        const char exit = in.ExitCode;
        in.ExitKeys = keys;
        // Enter takes the typed text, Ctrl-L drops it and opens the picker, and Escape keeps the
        // old key.
        if (exit == KeyEnter && typed != *f->Key) {
            *f->Key = typed;
            Changed = true;
        } else if (exit == KeyCtrlL) {
            // The picker sets MENUEDIT.Changed itself, so the form's flag is not needed here.
            GETEXTENDEDKEY(*f->Key);
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, f->Form->DataAttr, STRPADR(*f->Key, Item.FieldSize, ' '));
}

// Like EDITSETTINGS, it edits the texts and the redraw flag in local copies and the numbers
// directly in the item, so Escape keeps what was entered.
void EditItem(RecMenuItem& It) {
    const TCfgScreenKeep keep;
    std::string text = It.Text.str(), off = It.TextOff.str(), on = It.TextOn.str(), key = It.HotKey.str(),
                acs = It.ACS.str();
    bool redrawFlag = It.ReDraw != 0;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Menu Item";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(3, 3, 77, 22);
    VERTICALLINE(18, 5, 20);
    form.HiddenKeys = std::string(1, KeyCtrlL);
    form.ADDPIPE('T', " Text", 4, 5, 20, 5, 14, 56, 160, &text, "Text of this item in the generated menu");
    form.ADDPIPE('O', " Lightbar Off", 4, 6, 20, 6, 14, 56, 160, &off, "Text of this item when not selected");
    form.ADDPIPE('N', " Lightbar On", 4, 7, 20, 7, 14, 56, 160, &on, "Text of this item when selected");
    HotKeyField hotKey{&key, &form};
    form.ADDNONE('K', " Hot Key", 4, 8, 20, 8, 14, "Key that runs this item (CTRL-L/Hot key functions)");
    // The number is kept because Count grows with each field added below, while the Ctrl-L
    // handling in the loop still has to recognise this one.
    const uint16_t hotKeyItem = form.Count;
    form.Item(hotKeyItem).Custom = EditHotKey;
    form.Item(hotKeyItem).CustomData = &hotKey;
    form.Item(hotKeyItem).FieldSize = 12;
    form.Item(hotKeyItem).MaxSize = 12;
    form.ADDSTR('A', " Access", 4, 9, 20, 9, 14, 30, 30, &acs, "Security requirements to run this item");
    form.ADDTOG('W', " Show When", 4, 10, 20, 10, 14, 10, 0, 2, "Has_Access Always Never", &It.ShowWhen,
                "When this item is shown in the menu");
    form.ADDBOL('R', " Redraw", 4, 11, 20, 11, 14, 3, &redrawFlag, "Redraw the menu after this item ran");
    form.ADDWORD('I', " Timer", 4, 12, 20, 12, 14, 5, 5, 0, 65535, &It.Timer, "Seconds between runs of a TIMER item");
    form.ADDTOG('Y', " Timer Type", 4, 13, 20, 13, 14, 15, 0, 2, "Interval Once/Menu Once/Redraw", &It.TimerType,
                "How often a TIMER item runs");
    form.ADDBYTE('X', " Lightbar X", 4, 14, 20, 14, 14, 3, 3, 0, 160, &It.X, "Column of this item's lightbar");
    form.ADDBYTE('Z', " Lightbar Y", 4, 15, 20, 15, 14, 2, 2, 0, 60, &It.Y, "Row of this item's lightbar");
    // The position of a label is its index into the item's Jumps. The order differs from that of
    // the Grid Event list in EditCommand, where Tab comes before Escape, so the two cannot share a
    // table.
    static const char* const Jumps[10] = {"Up", "Down", "Left", "Right", "Escape", "Tab", "PgUp", "PgDn", "Home", "End"};
    WRITEXY(5, 16, CFGTHEMETEXTLO, "Grid Jumps");
    for (int j = 0; j < 10; ++j) {
        // Two rows of five fields: j = 7, PgDn, gets column 20 + 2 * 11 = 42, row 18 and the key
        // '8'. The last one, j = 9, gets the key '0', since (9 + 1) % 10 is 0.
        const auto col = static_cast<uint8_t>(20 + (j % 5) * 11), row = static_cast<uint8_t>(17 + j / 5);
        form.ADDBYTE(static_cast<char>('0' + (j + 1) % 10), Jumps[j], col, row, static_cast<uint8_t>(col + 7), row, 6,
                     3, 3, 0, 255, &It.Jumps[static_cast<std::size_t>(j)], "ID of the item this key moves to (0/None)");
    }
    form.ADDNONE('C', " Commands", 4, 20, 20, 20, 14, "Edit the commands of this item");
    WRITEXY(20, 20, CFGTHEMEFORMDATA, STRI2S(It.CmdCount) + " ");
    bool redraw = true;
    while (!ShuttingDown()) {
        const char k = form.EXECUTE(redraw);
        redraw = false;
        if (ShuttingDown() || k == KeyEsc) break;
        // Ctrl-L ends the form from any field but acts only on the hot key. The field has to be
        // drawn again because the string behind it was changed outside the form.
        if (k == KeyCtrlL && form.Current == hotKeyItem) {
            GETEXTENDEDKEY(key);
            form.FIELDWRITE(hotKeyItem);
        } else if (k == 'C') {
            // The item box is taken off the screen while the command list runs. Afterwards the
            // number of commands is written again, as it may have changed, and the form is asked
            // to redraw its fields.
            box.HIDE();
            TCommandList(It).EXECUTE();
            box.SHOW();
            WRITEXY(20, 20, CFGTHEMEFORMDATA, STRI2S(It.CmdCount) + " ");
            redraw = true;
        }
    }
    // Covers the fields of this form only; changes to the commands have already set the flag from
    // their own list and form.
    if (form.Changed) MENUEDIT.Changed = true;
    It.Text = text;
    It.TextOff = off;
    It.TextOn = on;
    It.HotKey = key;
    It.ACS = acs;
    It.ReDraw = redrawFlag ? 1 : 0;
    box.CLOSE();
}

std::string ItemListText(const RecMenuItem& It, int N) {
    return STRPADL(STRI2S(N), 2, ' ') + "  " + STRPADR(It.HotKey.str(), 12, ' ') + " " +
           STRPADR(STRI2S(It.CmdCount), 3, ' ') + " " + STRSTRIPPIPE(It.Text.str());
}

// The name is joined on without a separator, so MenuPath has to end with one.
std::string MenuFile(const RECTHEME& Theme, const std::string& Name) {
    return Theme.MenuPath.str() + Name + ".mnu";
}

// The menu shown as a caller would see it, through the session's engine.
void PreviewMenu() {
    // The preview needs a session whose menu object is a TMenuEngine; with any other it does
    // nothing.
    auto* engine = SESSION ? dynamic_cast<TMenuEngine*>(SESSION->Menu) : nullptr;
    if (!engine || !SESSION->IO) return;
    // The engine runs a copy, so nothing it does to its data can reach the menu being edited.
    // Items are held by pointer and are therefore copied one at a time, slots 1 to ItemCount.
    auto copy = std::make_unique<TMenuData>();
    const TMenuData& from = *MENUEDIT.Menu;
    copy->Info = from.Info;
    for (int i = 1; i <= from.ItemCount; ++i) copy->Items[static_cast<std::size_t>(i)] = COPYMENUITEM(*from.Items[static_cast<std::size_t>(i)]);
    copy->ItemCount = from.ItemCount;
    const TCfgScreenKeep keep;
    SESSION->IO->ANSICOLOR(7);
    SESSION->IO->ANSICLEAR();
    // Lends the copy to the engine, while copy holds the engine's own menu during the run. The
    // second swap gives that menu back and leaves the preview data to be freed on return.
    std::swap(engine->Data, copy);
    engine->EXECUTEMENU(false, false, true, false);
    std::swap(engine->Data, copy);
    SESSION->IO->ANSICOLOR(7);
}

// The items of the menu in MENUEDIT.
class TItemList : public TCfgListEditor {
public:
    // The list reads the menu through MENUEDIT, so the menu must be loaded before it runs.
    explicit TItemList(const RECTHEME& ATheme)
        : TCfgListEditor({"Menu Editor (" + MENUEDIT.Name + ")", 3, 3, 77, 22, "##  Hot Key      Cmd Text",
                          "Press / for command list", 3, 5, 77, 20, "\r\x1b/", ""}),
          Theme(ATheme) {}

protected:
    void MAKELIST() override {
        const TMenuData& m = *MENUEDIT.Menu;
        for (int i = 1; i <= m.ItemCount; ++i) List.ADD(ItemListText(*m.Items[static_cast<std::size_t>(i)], i), 0);
        // An empty menu still shows one blank row. No item matches it, so Enter, Delete, Copy and
        // Move are ignored there, while Insert creates item 1.
        if (List.Count == 0) List.ADD("", 0);
    }
    bool ONKEY(char Key, bool) override {
        TMenuData& m = *MENUEDIT.Menu;
        const int cur = CURRENT();
        const bool on = cur >= 1 && cur <= m.ItemCount;
        if (Key == KeyEsc) return false;
        if (Key == KeyEnter && on) EditItem(*m.Items[static_cast<std::size_t>(cur)]);
        if (Key != '/') return true;
        const char c = GETCOMMANDOPTION(6,
                                        "I-Insert item|D-Delete item|C-Copy item|M-Move item|"
                                        "S-Menu settings|P-Preview menu|",
                                        -1);
        if (c == 'I' && m.ItemCount < MenuMaxItems) {
            const int pos = on ? cur : m.ItemCount + 1;
            m.INSERTITEM(static_cast<uint16_t>(pos), true);
            List.Current = static_cast<int16_t>(pos);
            MENUEDIT.Changed = true;
        } else if (c == 'D' && on) {
            m.DELETEITEM(static_cast<uint16_t>(cur));
            MENUEDIT.Changed = true;
        } else if (c == 'C' && on && m.ItemCount < MenuMaxItems) {
            // The copy goes right behind its source and becomes the selected row; a full menu
            // refuses it, just as it refuses an insert.
            m.COPYITEM(static_cast<uint16_t>(cur), static_cast<uint16_t>(cur + 1));
            List.Current = static_cast<int16_t>(cur + 1);
            MENUEDIT.Changed = true;
        } else if (c == 'M' && on) {
            const int to = AskPosition("Move Item", m.ItemCount);
            if (to && to != cur) {
                MoveEntry(m.Items, cur, to);
                List.Current = static_cast<int16_t>(to);
                MENUEDIT.Changed = true;
            }
        } else if (c == 'S') {
            EDITSETTINGS(Theme);
        } else if (c == 'P') {
            PreviewMenu();
        }
        return true;
    }

private:
    // Used for the display file in the settings form. It refers to the theme held by
    // CONFIGURATION_MENUEDITOR, which lasts longer than this list.
    const RECTHEME& Theme;
};

void EditMenuItems(const RECTHEME& Theme) {
    TMenuData& m = *MENUEDIT.Menu;
    // The menu object is used again for each file, so the items of the one edited before are
    // dropped first.
    m.UNLOAD();
    // Cleared before loading, so the question at the end concerns this menu alone.
    MENUEDIT.Changed = false;
    if (!m.LOAD(false, MenuFile(Theme, MENUEDIT.Name))) {
        SHOWMSGBOX(0, "Unable to load menu " + MENUEDIT.Name, false, -1);
        return;
    }
    TItemList(Theme).EXECUTE();
    // The tests run from left to right: the question appears only after a change and outside a
    // shutdown, the file is written only on Yes, and the message follows only when writing fails.
    // During a shutdown the changes are dropped without asking.
    if (MENUEDIT.Changed && !ShuttingDown() && SHOWMSGBOX(1, "Save changes?", true, -1) &&
        !m.SAVE(MenuFile(Theme, MENUEDIT.Name)))
        SHOWMSGBOX(0, "Unable to save menu " + MENUEDIT.Name, false, -1);
    MENUEDIT.Changed = false;
}

// The menu files of a theme; the chosen name (without ".mnu"), empty when
// none was chosen.
std::string PickMenuFile(const RECTHEME& Theme) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing, and the list then has only its blank row.
    for (const auto& e : std::filesystem::directory_iterator(Theme.MenuPath.str(), ec)) {
        const std::string file = e.path().filename().string();
        // The extension is compared in upper case, so files named ".mnu" and ".MNU" are both
        // listed.
        if (e.is_regular_file(ec) && STRUPPER(JUSTFILEEXT(file)) == "MNU") names.push_back(JUSTFILENAME(file));
    }
    // A directory is read in no particular order, so the names are sorted for the list.
    std::sort(names.begin(), names.end());
    // A blank last row, which also keeps the list from being empty. Choosing it returns an empty
    // name, the same as leaving the list, and so ends the menu editor.
    names.emplace_back();
    int current = 1;
    // Puts the selection on the menu edited last, if this theme has it; otherwise it stays on the
    // first row. The blank row is passed over so that an empty LastChosen does not match it.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && names[i] == MENUEDIT.LastChosen) current = static_cast<int>(i) + 1;
    const std::string title = "Menus (" + Theme.FileName.str() + ")";
    const int chosen = PickFromList(names, current, &title, 25, 5, 55, 20);
    return chosen ? names[static_cast<std::size_t>(chosen - 1)] : std::string();
}

}  // namespace

// ---- The menu editor ------------------------------------------------------------------

void CONFIGURATION_MENUEDITOR(const RECTHEME* Theme) {
    // Boxes and lists cannot be placed on a plain-text screen.
    if (!SESSION || !SESSION->IO || SESSION->IO->Graphics == 0) return;
    RECTHEME theme{};
    if (Theme) {
        // The theme is copied, so the edit does not depend on the caller's record staying
        // unchanged.
        theme = *Theme;
    } else {
        // Without a given theme the sysop picks one first; an empty name or a theme that cannot be
        // read ends the editor.
        const std::string name = CONFIGURATION_THEMEEDITOR(true, "");
        if (name.empty() || !GETTHEME(name, theme)) return;
    }
    // After each menu the file list comes back, until it is left without a choice or the session
    // shuts down.
    while (!ShuttingDown()) {
        const std::string name = PickMenuFile(theme);
        if (name.empty()) break;
        MENUEDIT.LastChosen = name;
        // The name must be set before the load, because the file path, the titles and the choice
        // of commands are all taken from it.
        MENUEDIT.Name = name;
        EditMenuItems(theme);
    }
}
