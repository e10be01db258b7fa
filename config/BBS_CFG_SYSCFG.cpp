/*
 * Shows the sysop's settings screens and writes what was edited back into the global record
 * BBSCFG. Most screens are constant tables of fields, each tied to a byte offset in that record,
 * which RunForm draws, runs and stores. The optional fields and logging screens build their own
 * forms, because their offsets are computed or their values need converting first. Edits change
 * BBSCFG in memory only; writing it to disk is not done here. Without a SESSION and its IO nothing
 * is drawn and no setting changes.
 */
#include "config/BBS_CFG_SYSCFG.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

// The kinds by their short names, as the tables use them.
constexpr TCfgKind Str = cfStr, Path = cfPath, Pass = cfPass, Mask = cfMask, YesNo = cfYesNo,
                   Choice = cfChoice, Num = cfNum, Colour = cfColour, Char = cfChar;
// Given to items that have no hot key of their own, mostly in forms where the fitting letters are
// already used.
constexpr char NoKey = CfgNoKey;
using Field = TCfgField;

// One column of items. DataX must leave room for the separator and a blank after the labels;
// FirstRow is the screen row of the column's first item, and later items follow downwards.
struct Column {
    uint8_t LabelX, DataX, FirstRow;
};

// A vertical line between labels and data. In the tables here Y1 is the column's first row and Y2
// its last, so adding or removing an item means changing Y2 as well: nine paths starting at row 7
// give 7 to 15.
struct Separator {
    uint8_t X, Y1, Y2;
};

// A whole screen as data. The order of Fields sets only the row within a column, while the offset
// sets the place in the record, so items can be moved on screen without touching stored data. A
// field's Col is an index into Columns and must be within it, since RunForm does not check.
struct Form {
    const char* Title;
    uint8_t X1, Y1, X2, Y2;
    std::vector<Separator> Lines;
    std::vector<Column> Columns;
    std::vector<Field> Fields;
};

// The record as plain bytes, for access by offset. This is only right while the record's packed
// layout matches the offsets in the tables; a member inserted in the record shifts every offset
// after it.
uint8_t* Rec() { return reinterpret_cast<uint8_t*>(&BBSCFG); }

// Runs a form on BBSCFG: every field is bound, edited and stored back.
// Before may change the items once they are added.
void RunForm(const Form& F, void (*Before)(TAnsiMenuForm&) = nullptr) {
    // Leaves quietly when there is no screen to draw on. Callers get no sign of this, so those
    // that report a change compare values themselves.
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = F.Title;
    // The title goes in by address, so it is a named string that lives until the box is closed,
    // not a temporary.
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(F.X1, F.Y1, F.X2, F.Y2);
    // The lines are drawn after the box is opened, as opening it would paint over them.
    for (const Separator& s : F.Lines) VERTICALLINE(s.X, s.Y1, s.Y2);
    // Holds the edited values between the record and the form. The items work on these while
    // EXECUTE runs, so it has to outlive that call.
    TCfgValues values(&BBSCFG);
    // A running row for each column, copied from the table because the table is constant and used
    // again on the next call.
    std::vector<uint8_t> rows;
    for (const Column& c : F.Columns) rows.push_back(c.FirstRow);
    for (const Field& f : F.Fields) {
        const Column& c = F.Columns[f.Col];
        // A gap skips one row in this column only. In the file settings the seventh item is on row
        // 13, so Import FILE_ID.DIZ moves from 14 to 15 and the items below it follow.
        if (f.GapBefore) ++rows[f.Col];
        // The label fills the room before the separator at its data column.
        values.ADDTO(form, f, c.LabelX, c.DataX, rows[f.Col]++, static_cast<uint8_t>(c.DataX - 2 - c.LabelX));
    }
    // Runs once all items exist, since it looks for them by hot key, and before EXECUTE, so that a
    // changed binding is in place when editing starts.
    if (Before) Before(form);
    form.EXECUTE(true);
    // Runs however the form was left: the result of EXECUTE is not looked at, and whatever the
    // values then hold goes into BBSCFG.
    values.STORE();
    box.CLOSE();
}

// Option lists are one string with a space between names, so a name of two words needs an
// underscore. In each Choice field the number of names equals Hi - Lo + 1, and only the number is
// stored: add new names at the end, because reordering them changes the meaning of saved settings.
const char* const CodePages = "CP437 UTF8";
const char* const ThemeNames = "3D_ANSI Shareware_BBS Mono_Pink Mono_Blue Turbo_Vision";
// The byte between Local Codepage at 1247 and QWK Net Menu at 1249. It is kept out of the field
// table below so that the form's own store cannot change it.
constexpr uint16_t ConfigThemeOffset = 1248;

}  // namespace

// Returns the new system path if the form changed it and an empty string if not, which lets the
// caller act on a move. A path edited to blank also gives an empty string.
std::string CONFIGURATION_SYSPATHS() {
    // Taken as a copy before the form runs, because the store overwrites SystemPath in place.
    const std::string before = BBSCFG.SystemPath.str();
    // Text fields take a length byte plus Max characters, so the offsets can be checked against
    // each other: System Path at 17 with 80 characters ends at 97, and Data File Path starts at
    // 98.
    static const Form form{"System Paths", 5, 5, 75, 17, {{26, 7, 15}}, {{7, 28, 7}},
        {
            {"System Path", 'S', 17, Path, 45, 80, 0, 0, "", "Root Kelvox BBS directory"},
            {"Data File Path", 'D', 98, Path, 45, 80},
            {"Theme Path", 'H', 341, Path, 45, 80},
            {"Message Base Path", 'M', 260, Path, 45, 80, 0, 0, "", "Default message base directory"},
            {"Log File Path", 'L', 179, Path, 45, 80},
            {"Semaphore Path", 'E', 584, Path, 45, 80},
            {"Inbound EchoMail", 'I', 665, Path, 45, 80},
            {"Inbound Unsecured", 'N', 746, Path, 45, 80, 0, 0, "", "Unsecured inbound echomail directory"},
            {"Outbound Primary", 'O', 827, Path, 45, 80, 0, 0, "", "Primary outbound echomail directory"},
        }};
    RunForm(form);
    const std::string after = BBSCFG.SystemPath.str();
    return after != before ? after : std::string();
}

// Returns true only when the configuration theme changed; changes to the other items are stored
// but not reported.
bool CONFIGURATION_GENERALSETTINGS() {
    // The theme is edited on a copy: storing it only when it changed lets
    // the main menu redraw exactly then.
    static uint8_t theme;
    // Refreshed on each call because the variable is static and would still hold the last run's
    // choice. It is static so that the lambda below can reach it without a capture; a capturing
    // lambda would not convert to the plain function pointer RunForm takes.
    theme = Rec()[ConfigThemeOffset];
    // The two Python paths are 48 wide from column 26 and so reach across the second column. That
    // works because they land on rows 18 and 19 while the second column ends at row 15; more items
    // on the right would collide with them.
    static const Form form{"General Settings", 5, 5, 75, 21, {{24, 7, 19}, {67, 7, 15}},
        {{7, 26, 7}, {51, 69, 7}},
        {
            {"BBS Name", 'B', 989, Str, 25, 30},
            {"BBS Location", 'L', 1020, Str, 25, 30},
            {"Sysop Name", 'S', 1051, Str, 25, 30},
            {"Sysop Password", 'Y', 1082, Pass, 25, 25},
            {"System Password", 'T', 1108, Pass, 25, 25},
            {"Sysop ACS", 'O', 1216, Str, 25, 30},
            {"Feedback To", 'F', 1134, Str, 25, 30},
            {"Start Menu", 'A', 1167, Str, 20, 20, 0, 0, "", "Default start menu name"},
            {"QWK Net Menu", 'Q', 1249, Str, 20, 20, 0, 0, "", "QWK menu for QWK network users"},
            {"Default Theme", 'H', 1188, Str, 20, 20},
            {"Config Theme", 'M', 0, Choice, 0, 0, 0, 4, ThemeNames, "Theme for the System Configuration"},
            {"Python2 Library", '2', 422, Str, 48, 80, 0, 0, "", "Python 2 library (Blank/Search default locations)"},
            {"Python3 Library", '3', 503, Str, 48, 80, 0, 0, "", "Python 3 library (Blank/Search default locations)"},
            {"Local Codepage", 'C', 1247, Choice, 0, 0, 0, 1, CodePages, "Codepage for UI and local login (Unix)", 1},
            {"Chat Logging", 'G', 1215, YesNo, 0, 0, 0, 0, "", "", 1},
            {"Hours Start", 'R', 1212, Num, 2, 0, 0, 24, "", "", 1},
            {"Hours End", 'N', 1213, Num, 2, 0, 0, 24, "", "", 1},
            {"Chat Feedback", 'D', 1214, YesNo, 0, 0, 0, 0, "", "", 1},
            {"Screen Cols", 'E', 1211, Num, 3, 0, 1, 132, "", "Default screen columns", 1},
            {"Screen Size", 'Z', 1210, Num, 2, 0, 1, 50, "", "Default screen lines", 1},
            {"Inactivity", 'I', 1165, Num, 5, 0, 0, 65535, "", "Inactivity timeout (seconds) 0/Disable", 1},
            {"Disable Time", 'P', 5756, YesNo, 0, 0, 0, 0, "", "Globally disable time per day system", 1},
        }};
    // Offset 0 (the record's first byte) stands for the copy: it is bound
    // here and the Store of the loop writes the record's own byte 0 back
    // unchanged.
    const uint8_t first = Rec()[0];
    // Finds the theme item by its hot key, not its position, so items may be reordered. M must
    // stay unique in this form: any other item with that key would be bound to the theme as well.
    RunForm(form, [](TAnsiMenuForm& F) {
        for (uint16_t n = 1; n <= F.Count; ++n)
            if (F.Item(n).HotKey == 'M') F.Item(n).Value = &theme;
    });
    // Whatever the store put at offset 0, the record's first byte ends as it was before the form.
    Rec()[0] = first;
    // The record still holds the old theme here, as no field of the form has its offset. Going
    // from 0 to 3 writes 3 and returns true; picking 0 again returns false.
    if (theme == Rec()[ConfigThemeOffset]) return false;
    Rec()[ConfigThemeOffset] = theme;
    return true;
}

void CONFIGURATION_LOGINMATRIX() {
    // Two columns: eleven items on rows 7 to 17 and four on rows 7 to 10, as the separators show.
    // The numbers have a lower limit above zero, so neither the attempts nor the login time can be
    // set to 0 here.
    static const Form form{"Login/Matrix", 5, 5, 74, 19, {{26, 7, 17}, {62, 7, 10}},
        {{7, 28, 7}, {43, 64, 7}},
        {
            {"Default CodePage", 'O', 1450, Choice, 0, 0, 0, 1, CodePages, "User's default code page"},
            {"Ask CodePage", 'G', 2007, Choice, 0, 0, 0, 3, "Detect Ask CP437 UTF8", "Code page determination on login"},
            {"Ask Theme", 'K', 1448, YesNo, 0, 0, 0, 0, "", "Ask theme each connection"},
            {"Ask Emulation", 'E', 1209, Choice, 0, 0, 0, 4, "Ask Detect Detect/Ask ANSI ASCII", "ANSI determination on login"},
            {"Use Matrix Login", 'U', 1276, YesNo, 0, 0, 0, 0, "", "Use Matrix login menu?"},
            {"Matrix Menu", 'M', 1277, Str, 15, 20, 0, 0, "", "Matrix menu file name"},
            {"Matrix Password", 'P', 1298, Pass, 25, 25, 0, 0, "", "Matrix password to login (Blank/Disabled)"},
            {"Matrix ACS", 'S', 1324, Str, 30, 30, 0, 0, "", "ACS to see matrix password or login"},
            {"Login After Apply", 'F', 1449, YesNo, 0, 0, 0, 0, "", "Matrix: Login after newuser apply?"},
            {"Invisible ACS", 'V', 1355, Str, 30, 30, 0, 0, "", "ACS to login as invisible user"},
            {"See Invisible ACS", 'N', 1386, Str, 30, 30, 0, 0, "", "ACS to see invisible users"},
            {"Multi Login ACS", 'L', 1417, Str, 9, 30, 0, 0, "", "ACS to login to multiple nodes at once", 1},
            {"Login Attempts", 'A', 1271, Num, 3, 0, 1, 255, "", "Maximum login attempts before disconnect", 1},
            {"Login Time", 'T', 1270, Num, 3, 0, 5, 255, "", "Max time in minutes to give for user login", 1},
            {"Auto Whitelist IP", 'P', 1451, Choice, 0, 0, 0, 1, "User_Flag All_Users", "Add User IP to whitelist on login", 1},
        }};
    RunForm(form);
}

// Builds its form by hand because one row holds five items and the same row repeats for each slot
// at a computed offset, which RunForm's columns do not cover.
void CONFIGURATION_OPTIONALFIELDS() {
    if (!SESSION || !SESSION->IO) return;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    const std::string title = "Optional Fields";
    SETTHEMEBOX(&box, &form, nullptr, &title, nullptr, -1);
    box.OPEN(6, 6, 75, 12);
    // Slot i (1..10) at 1992 + 17 * i; only slots 1 to 3 are offered.
    struct Col {
        const char* Label;
        char Key;
        // At is the item's byte within the 17-byte slot: the flag at 0, the description from 1 to
        // 13, then one byte each for type, field size and maximum size.
        uint8_t LX, DX, At;
        TCfgKind K;
        const char* Help;
    };
    static const Col cols[5] = {
        {"Ask", '1', 8, 12, 0, YesNo, ""},
        {"Desc", '2', 18, 23, 1, Str, "Description of field (for user editor)"},
        {"Type", '3', 41, 46, 14, Choice, "Field input type"},
        {"Field", '4', 57, 63, 15, Num, "Size of input field"},
        {"Max", '5', 68, 72, 16, Num, "Maximum size of input"},
    };
    // Filled completely before the loop below takes pointers into these strings; adding to the
    // vector later could move them and leave the Help pointers dangling.
    std::vector<std::string> helps;
    helps.reserve(3);
    for (int slot = 1; slot <= 3; ++slot) helps.push_back("Ask optional field #" + std::to_string(slot));
    TCfgValues values(&BBSCFG);
    for (int slot = 1; slot <= 3; ++slot) {
        // Slot 1 starts at 2009 and is shown on row 8; slot 3 starts at 2043 and is shown on row
        // 10.
        const auto base = static_cast<uint16_t>(1992 + 17 * slot);
        const auto row = static_cast<uint8_t>(7 + slot);
        for (const Col& c : cols) {
            // For the type of slot 2 the offset is 2026 + 14 = 2040. The cast is needed because
            // the sum is an int, which braces will not narrow silently.
            Field f{c.Label, c.Key, static_cast<uint16_t>(base + c.At), c.K};
            f.Help = c.K == YesNo ? helps[static_cast<std::size_t>(slot - 1)].c_str() : c.Help;
            // The description holds 12 characters: its length byte is at
            // +1 and the input type at +14, so a 13th would overwrite it.
            if (c.K == Str) {
                f.Width = 13;
                f.Max = 12;
            }
            // The nine names stand for 1 to 9, not 0 to 8, so both limits are set along with the
            // list.
            if (c.K == Choice) {
                f.Lo = 1;
                f.Hi = 9;
                f.Options = "Standard Upper Proper Phone Date Password Lower Number Yes/No";
            }
            if (c.K == Num) {
                f.Width = 2;
                f.Lo = 1;
                f.Hi = 60;
            }
            // One blank lies between label and data here, where RunForm leaves two columns for its
            // separator: Desc at 18 with data at 23 gets 4 characters.
            values.ADDTO(form, f, c.LX, c.DX, row, static_cast<uint8_t>(c.DX - c.LX - 1));
        }
    }
    form.EXECUTE(true);
    values.STORE();
    box.CLOSE();
}

void CONFIGURATION_FILESETTINGS() {
    // Command Line is 45 wide and crosses the second column, so it must stay on row 18, below that
    // column's last item on row 17. The two space limits are four bytes apart, at 5144 and 5148,
    // enough for the nine digits they allow.
    static const Form form{"File Base Settings", 5, 5, 76, 20, {{27, 7, 18}, {58, 7, 17}},
        {{7, 29, 7}, {40, 60, 7}},
        {
            {"List Compression", 'L', 5136, YesNo},
            {"List Columns", 'I', 5137, Choice, 0, 0, 1, 2, "1 2"},
            {"Bases in Groups", 'B', 5139, YesNo},
            {"Reshow File Header", 'R', 5138, YesNo},
            {"Upload Dupe Scan", 'U', 5140, Choice, 0, 0, 0, 2, "None Current All"},
            {"Upload Base", 'P', 5141, Num, 5, 0, 0, 65535},
            {"Description Lines", 'D', 5152, Num, 2, 0, 1, 99},
            {"Import FILE_ID.DIZ", 'I', 5143, YesNo, 0, 0, 0, 0, "", "", 0, true},
            {"Test BBS Uploads", 'T', 5156, YesNo},
            {"Pass Level", 'S', 5157, Num, 3, 0, 0, 255},
            {"Command Line", 'O', 5158, Str, 45, 80},
            {"Auto Validate", 'U', 5239, Str, 15, 30, 0, 0, "", "ACS to auto-validate uploads", 1},
            {"See Unvalidated", 'E', 5270, Str, 15, 30, 0, 0, "", "ACS to see unvalidated files", 1},
            {"DL Unvalidated", 'N', 5301, Str, 15, 30, 0, 0, "", "ACS to download unvalidated files", 1},
            {"See Failed", 'F', 5332, Str, 15, 30, 0, 0, "", "ACS to see failed files", 1},
            {"DL Failed", NoKey, 5363, Str, 15, 30, 0, 0, "", "ACS to download failed files", 1},
            {"See Offline", NoKey, 5394, Str, 15, 30, 0, 0, "", "ACS to see offline files", 1},
            {"Min Upload Space", 'C', 5144, Num, 9, 0, 0, 999999999, "", "Min space to allow uploads (kb)", 1},
            {"Min CD-ROM Space", NoKey, 5148, Num, 9, 0, 0, 999999999, "", "Min space for CD-ROM copy (kb)", 1},
            {"Default Protocol", NoKey, 5155, Char, 0, 0, 32, 96, "", "Default Protocol hotkey", 1},
            {"Download via FTP", 'A', 5425, YesNo, 0, 0, 0, 0, "", "Requires FTP server w/ Anonymous enabled", 1},
            {"Download via WEB", 'W', 5426, YesNo, 0, 0, 0, 0, "", "Requires HTTP server enabled", 1},
        }};
    RunForm(form);
}

void CONFIGURATION_QWKSETTINGS() {
    // The rows start at 9 here, with the separator and column set to match. The QWK offsets follow
    // on from each other: the archive at 4717 takes 1 + 4 bytes, which puts the packet ID at 4722.
    // Zero in either message limit means no limit.
    static const Form form{"Offline Mail", 8, 7, 74, 19, {{31, 9, 17}}, {{10, 33, 9}},
        {
            {"Local QWK Path", 'L', 4974, Path, 40, 80, 0, 0, "", "Where local QWK packets will be created"},
            {"Local REP Path", 'R', 5055, Path, 40, 80, 0, 0, "", "Where local REP can be found"},
            {"QWK Packet ID", 'I', 4722, Str, 8, 8, 0, 0, "", "QWK packet filename"},
            {"QWK Archive", 'A', 4717, Str, 4, 4, 0, 0, "", "QWK Archive"},
            {"Max Messages/Packet", 'P', 4715, Num, 5, 0, 0, 65535, "", "Max messages per packet (0/Unlimited)"},
            {"Max Messages/Base", 'B', 4713, Num, 5, 0, 0, 65535, "", "Max message per base (0/Unlimited)"},
            {"Welcome File", 'W', 4731, Str, 40, 80, 0, 0, "", "Welcome filename"},
            {"News File", 'N', 4812, Str, 40, 80, 0, 0, "", "New filename"},
            {"Goodbye File", 'G', 4893, Str, 40, 80, 0, 0, "", "Goodbye filename"},
        }};
    RunForm(form);
}

void CONFIGURATION_SERVEROPTIONS() {
    // Fields wider than their window keep the full Max: the SMTP password shows 27 columns but
    // holds 128 characters, filling 5615 to 5743 right up to the authentication type at 5744.
    static const Form form{"General Options", 15, 5, 65, 21, {{35, 7, 19}}, {{17, 37, 7}},
        {
            {"Domain Name", 'O', 5427, Str, 27, 60, 0, 0, "", "Internet domain name"},
            {"Max BBS Nodes", 'N', 5489, Num, 3, 0, 1, 255, "", "Max nodes allowed at once (telnet, rlogin, ssh)"},
            {"Start Hidden", 'S', 5488, YesNo, 0, 0, 0, 0, "", "Hide node windows (Windows only)"},
            {"Max Poll Threads", 'M', 5490, Num, 2, 0, 1, 99, "", "Max simultaneous POLL connections"},
            {"Poll DL Limit", 'D', 5761, Num, 6, 0, 0, 999999, "", "POLL download KB/sec limit per connection (0/None)"},
            {"Poll UL Limit", 'U', 5757, Num, 6, 0, 0, 999999, "", "POLL upload KB/sec limit per connection (0/None)"},
            {"Enable SMTP Send", 'E', 5491, YesNo, 0, 0, 0, 0, "", "Enable sendmail functionality"},
            {"SMTP Host", 'H', 5493, Str, 27, 60, 0, 0, "", "SMTP sendmail/relay hostname:port"},
            {"SMTP IP Type", 'I', 5745, Choice, 0, 0, 0, 3, "IPV4_Only IPV6_Only Default_IPV4 Default_IPV6", "V4/V6 only or default to one/fallback to other"},
            {"SMTP Login", 'L', 5554, Str, 27, 60, 0, 0, "", "SMTP sendmail/relay login ID"},
            {"SMTP Password", 'P', 5615, Mask, 27, 128, 0, 0, "", "SMTP sendmail/relay password"},
            {"SMTP Auth Type", 'A', 5744, Choice, 0, 0, 0, 3, "None Login Plain CRAM-MD5", "SMTP sendmail/relay authentication"},
            {"SMTP Use SSL/TLS", 'T', 5492, Choice, 0, 0, 0, 2, "No Yes Forced", "Use opportunistic STARTTLS?"},
        }};
    RunForm(form);
}

void CONFIGURATION_MESSAGESETTINGS() {
    // Default Origin is 40 wide and runs under the second column, so it has to be the twelfth item
    // on the left, on row 18, one below the last item on the right. Ask Message Post is a Choice
    // that lists Yes first, so it cannot share the No Yes lists used elsewhere.
    static const Form form{"Message Settings", 4, 5, 76, 20, {{27, 7, 18}, {65, 7, 17}},
        {{6, 29, 7}, {47, 67, 7}},
        {
            {"List Compression", 'C', 2179, YesNo, 0, 0, 0, 0, "", "Compress numbers in area list?"},
            {"List Columns", 'I', 2180, Num, 3, 0, 1, 2, "", "Columns in area list"},
            {"Show Message Header", 'S', 2181, YesNo, 0, 0, 0, 0, "", "Redisplay header after each page"},
            {"Bases in Group List", 'B', 2182, YesNo, 0, 0, 0, 0, "", "Calculate bases in group list?"},
            {"Max AutoSig Lines", 'X', 2183, Num, 3, 0, 1, 99, "", "Max autosig lines"},
            {"Force NL Match", 'S', 2368, YesNo, 0, 0, 0, 0, "", "Force nodelist lookup match when sending netmail?"},
            {"Extended Reply ACS", 'R', 2244, Str, 18, 30, 0, 0, "", "ACS: Allow users to select reply base"},
            {"Attachment ACS", 'A', 2275, Str, 18, 30, 0, 0, "", "ACS: Allow file attachments"},
            {"Msg Upload ACS", 'U', 2337, Str, 18, 30, 0, 0, "", "ACS: Allow uploaded message text in editors"},
            {"Add [ANSI] Prefix", '[', 2369, Choice, 0, 0, 0, 2, "No Yes Echo_Only", "Add [ANSI] prefix to subjects of ANSI msgs"},
            {"Add Re: Prefix", ':', 2370, YesNo, 0, 0, 0, 0, "", "Add \"Re:\" to reply message subjects"},
            {"Default Origin", 'D', 2184, Str, 40, 50, 0, 0, "", "Origin line for new bases"},
            {"Quote Color", 'Q', 2239, Colour, 0, 0, 0, 0, "", "Color for quoted text", 1},
            {"Text Color", 'E', 2240, Colour, 0, 0, 0, 0, "", "Color for message text", 1},
            {"Tear Color", 'O', 2241, Colour, 0, 0, 0, 0, "", "Color for tear line", 1},
            {"Origin Color", 'L', 2242, Colour, 0, 0, 0, 0, "", "Color for origin line", 1},
            {"Kludge Color", 'K', 2243, Colour, 0, 0, 0, 0, "", "Color for kludge line", 1},
            {"Netmail Crash", 'N', 2235, YesNo, 0, 0, 0, 0, "", "Use netmail crash flag", 1},
            {"Netmail Hold", 'M', 2236, YesNo, 0, 0, 0, 0, "", "Use netmail hold flag", 1},
            {"Netmail Killsent", '1', 2237, YesNo, 0, 0, 0, 0, "", "Use netmail killsent flag", 1},
            {"Netmail Direct", '2', 2238, YesNo, 0, 0, 0, 0, "", "Use netmail Direct flag", 1},
            {"Create Semaphore", 'T', 2371, Choice, 0, 0, 0, 1, "Logout MsgPost", "Create .out files when?", 1},
            {"Ask Message Post", '3', 2372, Choice, 0, 0, 0, 1, "Yes No", "Ask message post after reading?", 1},
        }};
    RunForm(form);
}

void CONFIGURATION_NEWUSER1SETTINGS() {
    // Pointer Value counts messages or days, depending on which of the last two Start Msg Pointers
    // choices is set; the leading blanks in its label indent it under that item. It may be edited
    // whatever the choice is.
    static const Form form{"New User Settings", 18, 5, 64, 18, {{40, 7, 16}}, {{20, 42, 7}},
        {
            {"Allow New Users", 'A', 1944, YesNo},
            {"Security", 'S', 1945, Num, 3, 0, 1, 255},
            {"Password", 'P', 1947, Pass, 15, 15},
            {"New User Feedback", 'N', 1973, YesNo},
            {"Use USA Phone", 'U', 1978, YesNo},
            {"User Name Format", 'E', 1979, Choice, 0, 0, 0, 3, "As_Typed Upper Lower Proper"},
            {"Start Msg Group", 'T', 1974, Num, 5, 0, 0, 65535, "", "Start users in msg group # (0/First available)"},
            {"Start File Group", 'R', 1976, Num, 5, 0, 0, 65535, "", "Start users in file group # (0/First available)"},
            {"Start Msg Pointers", 'M', 1980, Choice, 0, 0, 0, 3,
             "First_message End_of_messages Last_(Value)_messages (Value)_days_ago", "New user last read message pointers"},
            {"      Pointer Value", 'V', 1981, Num, 4, 0, 0, 9999, "", "Last X messages or # of days"},
        }};
    RunForm(form);
}

void CONFIGURATION_NEWUSER2SETTINGS() {
    // These lists are shared by several items, so a change to one alters the meaning of the stored
    // number in all of them.
    static const char* const NoYesAsk = "No Yes Ask";
    static const char* const NormalAnsiAsk = "Normal ANSI Ask";
    // Date Type counts from 1 while the other choices here count from 0, so its limits are 1 to 4
    // for four names. The last byte used, Taglines at 2008, lies just before the first optional
    // field slot at 2009.
    static const Form form{"New User Settings", 8, 5, 73, 20, {{26, 7, 18}, {58, 7, 18}},
        {{10, 28, 7}, {42, 60, 7}},
        {
            {"Ask Theme", 'A', 1993, YesNo},
            {"Ask Real Name", 'S', 1994, YesNo},
            {"Ask Alias", 'K', 1995, YesNo},
            {"Ask Street", 'T', 1996, YesNo},
            {"Ask City/State", 'C', 1997, YesNo},
            {"Ask ZipCode", 'Z', 1998, YesNo},
            {"Ask Home Phone", 'H', 1999, YesNo},
            {"Ask Cell Phone", 'E', 2000, YesNo},
            {"Ask Birthdate", 'I', 2001, YesNo},
            {"Ask Gender", 'G', 2002, YesNo},
            {"Ask UserNote", 'L', 2004, YesNo},
            {"Ask Screensize", 'R', 2005, YesNo},
            {"Ask Email", 'M', 2003, YesNo, 0, 0, 0, 0, "", "", 1},
            {"Date Type", 'D', 1983, Choice, 0, 0, 1, 4, "MM/DD/YY DD/MM/YY YY/DD/MM Ask", "", 1},
            {"Hot Keys", 'O', 1985, Choice, 0, 0, 0, 2, NoYesAsk, "", 1},
            {"Protocol", 'P', 1992, Choice, 0, 0, 0, 2, NoYesAsk, "", 1},
            {"Node Chat", 'N', 1986, Choice, 0, 0, 0, 2, NormalAnsiAsk, "", 1},
            {"File List", 'F', 1987, Choice, 0, 0, 0, 2, NormalAnsiAsk, "", 1},
            {"Message Reader", '1', 1988, Choice, 0, 0, 0, 2, NormalAnsiAsk, "", 1},
            {"Read at Index", '2', 1990, Choice, 0, 0, 0, 2, NoYesAsk, "", 1},
            {"Email at Index", '3', 1989, Choice, 0, 0, 0, 2, NoYesAsk, "", 1},
            {"Message Editor", '4', 1984, Choice, 0, 0, 0, 2, "Line Full Ask", "", 1},
            {"Quote Mode", '5', 1991, Choice, 0, 0, 0, 2, "Line Window Ask", "", 1},
            {"Taglines", '6', 2008, Choice, 0, 0, 0, 3, "On Off Global Personal", "Tagline mode for new users", 1},
        }};
    RunForm(form);
}

void CONFIGURATION_CONSOLESETTINGS() {
    // The table is built once, on the first call, by a lambda, because the macro items come from a
    // loop and the form must be constant afterwards.
    static const Form form = [] {
        Form f{"Console Settings", 5, 5, 76, 16, {{17, 7, 14}, {64, 7, 10}}, {{7, 19, 7}, {52, 66, 7}}, {}};
        static const char* const Macros[8] = {"F1 Macro", "F2 Macro", "F3 Macro", "F4 Macro",
                                              "F5 Macro", "F6 Macro", "F7 Macro", "F8 Macro"};
        // Each macro takes 61 bytes, a length byte and 60 characters: F1 is at 1452 and F8 at
        // 1879, which ends just before Status Bar at 1940.
        for (int n = 1; n <= 8; ++n)
            f.Fields.push_back({Macros[n - 1], static_cast<char>('0' + n),
                                static_cast<uint16_t>(1391 + 61 * n), Str, 30, 60});
        f.Fields.push_back({"Status Bar", 'S', 1940, YesNo, 0, 0, 0, 0, "", "", 1});
        f.Fields.push_back({"Color 1", '1', 1941, Colour, 0, 0, 0, 0, "", "", 1});
        f.Fields.push_back({"Color 2", '2', 1942, Colour, 0, 0, 0, 0, "", "", 1});
        f.Fields.push_back({"Color 3", '3', 1943, Colour, 0, 0, 0, 0, "", "", 1});
        return f;
    }();
    RunForm(form);
    // Tested again because RunForm also returns when there is no session, and IO would then be a
    // null access.
    if (SESSION && SESSION->IO) SESSION->IO->ANSICOLOR(7);
}

void CONFIGURATION_PASSWORDPOLICY() {
    // The four minimums are separate limits of 0 to 15. Force Password Change needs two bytes for
    // its 65535 days, which is why the next setting is at 1275 and not 1274. A higher iteration
    // count makes every PBKDF2 hash take proportionally longer.
    static const Form form{"User Password Policy", 14, 6, 67, 19, {{43, 8, 17}}, {{16, 45, 8}},
        {
            {"Minimum Length", 'L', 5747, Num, 2, 0, 0, 15},
            {"Minimum Capital Letters", 'C', 5748, Num, 2, 0, 0, 15},
            {"Minimum Numbers", 'N', 5749, Num, 2, 0, 0, 15},
            {"Minimum Symbols", 'S', 5750, Num, 2, 0, 0, 15},
            {"Maximum Password Attempts", 'W', 1272, Num, 2, 0, 1, 99},
            {"Force Password Change", 'P', 1273, Num, 5, 0, 0, 65535, "", "Days before forcing PW change (0/Disabled)"},
            {"Allow Password Inquiry", 'I', 1275, YesNo, 0, 0, 0, 0, "", "Allow password inquiry SysOp mail?"},
            {"Allow Reset By E-mail", 'R', 5746, YesNo, 0, 0, 0, 0, "", "Reset by Internet Email? (Requires SMTP)"},
            {"Password Storage Method", 'M', 5751, Choice, 0, 0, 0, 2,
             "ClearText_Insensitive ClearText_Sensitive PBKDF2_SHA512_Hash"},
            {"PBKDF2 512-bit Iterations", NoKey, 5752, Num, 8, 0, 1, 99999999, "", "KEEP <= 3,000 UNLESS YOU UNDERSTAND PBKDF2"},
        }};
    RunForm(form);
}

namespace {

// One log's page: its values while the form runs, stored back after.
struct LogPage {
    // Points into BBSCFG, where STORE writes the page back. The form is given the addresses of the
    // other members, so a page must not be moved or destroyed between LOAD and the end of EXECUTE.
    RECLOGROLLER* Rec;
    uint8_t Level, Roll;
    uint16_t Keep;
    int32_t Size;
    bool Cached;
    std::string Date;
};

// Copies one log's record into P and adds a page bound to P. The page is created before its items
// because the add calls name no page and so go to the current one.
void LOAD(TAnsiPageForm& Form, const std::string& Name, LogPage& P) {
    P.Level = P.Rec->Level;
    P.Roll = P.Rec->RollType;
    P.Keep = P.Rec->FilesToKeep;
    const uint32_t size = P.Rec->RollSizeKB;  // a packed field: copied, not bound
    // Caps the unsigned size before the cast, so that 4294967295 becomes 2147483647 and not -1.
    P.Size = static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF));
    P.Cached = P.Rec->Cached != 0;
    P.Date = P.Rec->DateFormat.str();
    Form.CREATEPAGE(Name);
    Form.ADDTOG("Log Level", 1, 3, "Normal Verbose Max", &P.Level, "");
    Form.ADDTOG("Roll Type", 0, 2, "None File_Size Daily", &P.Roll, "");
    Form.ADDINT(6, "Roll Size (KB)", 0, 10000, &P.Size, "File Size roller: Roll at file size");
    Form.ADDINT(5, "Files to Keep", 0, 9999, &P.Keep, "");
    Form.ADDBOL("Cached Log", &P.Cached, "Cached log writing (increases performance)");
    Form.ADD(2, "Date Format", 25, 25, &P.Date, "");
}

// The reverse of LOAD, called only after the form has ended. Both must list the same members: one
// missing here would be editable but never saved.
void STORE(const LogPage& P) {
    P.Rec->Level = P.Level;
    P.Rec->RollType = P.Roll;
    P.Rec->FilesToKeep = P.Keep;
    // A negative size becomes 0; cast directly, -1 would turn into 4294967295.
    P.Rec->RollSizeKB = static_cast<uint32_t>(std::max<int32_t>(P.Size, 0));
    P.Rec->Cached = P.Cached ? 1 : 0;
    P.Rec->DateFormat = P.Date;
}

}  // namespace

void CONFIGURATION_SYSTEMLOGGING() {
    if (!SESSION || !SESSION->IO) return;
    TAnsiPageForm form("Logging");
    // The zeros are placeholders that LOAD replaces at once; only the record pointer matters here.
    LogPage kis{&BBSCFG.LogServer, 0, 0, 0, 0, false, {}};
    LogPage poll{&BBSCFG.LogPoll, 0, 0, 0, 0, false, {}};
    // The blank after the name brings it to eight characters, the same length as the other page's
    // name.
    LOAD(form, "kis.log ", kis);
    LOAD(form, "poll.log", poll);
    form.EXECUTE();
    // Both pages are stored after the single EXECUTE, whichever of them was edited, as the form
    // covers them together.
    STORE(kis);
    STORE(poll);
}
