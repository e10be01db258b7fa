// The UI toolkit's widgets on the terminal it runs in, for the system tests:
// a session as io_driver has it, and the steps given on the command line,
// each result written as a line to the result file. After every step the
// window title becomes the step's number (OSC 2), so a test knows when the
// screen of a step is complete.
//
//   ui_driver ROOT RESULTS [options] STEP...   (options as io_driver)
//   steps:
//     bg                          every row filled with letters in colours
//     text:T                      OUTFULL of T
//     box:ID:X1:Y1:X2:Y2:OPTS     a box kept as ID, opened; OPTS k=v,...:
//                                 frame shadow threed shadowattr attr1..4
//                                 headerattr headertype header scheme
//     close:ID  hide:ID  show:ID
//     themebox:STYLE:X1:Y1:X2:Y2:TITLE
//     msgbox:KIND:STYLE:ROW:HEADER:TEXT     "msgbox=" 0 or 1
//     showmsg:KIND:DEFAULT:THEME:TEXT       "showmsg=" 0 or 1
//     inbox:FL:ML:EMPTY:THEME:TITLE:PROMPT:DEFAULT   "inbox=" the text
//     attr:ATTR:THEME                       "attr=" the colour
//     getstr:X:Y:FL:ML:MODE:OPTS:DEFAULT    "getstr=" text|changed|exit|saved
//                                 OPTS: clearonback keeppos savedpos
//                                 readonly scheme escexit
//     getnum:X:Y:FL:ML:LOW:HIGH:VALUE       "getnum=" the number
//     getchar:X:Y:DEFAULT                   "getchar=" the key|exit code
//     list:X1:Y1:X2:Y2:OPTS:ITEMS  the list box (items ";"-separated; a
//                                 leading "^" is the separator mark 2, "+"
//                                 tags an item, "~" gives it tag byte 2);
//                                 OPTS: tag current top bar (v, h, none)
//                                 closex closey scheme sort ignorecase nobox
//     open                        OPEN; "list=" exit|current|top|tagged
//     noredraw                    the next OPEN draws no rows
//     sort:LOW:HIGH               SORT; "sort=" the items ";"-separated
//     lclose                      CLOSE
//     scheme:THEME                a box, a list and a separator line in
//                                 scheme THEME; "scheme=" the four colours
//     pageform:PAGES              a page form of PAGES pages, each with
//                                 "Zone", "Zip" and "Count" (0..999);
//                                 "pageform=" changed|the values ";"-separated
//     form:OPTS                   a menu form with an item of every type
//                                 over one record (FormRecord below), run
//                                 until Escape or an ending key; OPTS:
//                                 firstup lastdown; "form=" the ending key
//                                 code|name=value;... of every field
//     cmdoption:TOP:THEME:OPTIONS  GETCOMMANDOPTION; "cmdoption=" the key code
//     edit:SAVE:OPEN:VIEW:FILE    EDITTEXTFILE; "edit=" 0 or 1
//     ansiedit:SAVE:OPEN:FILE     EDITANSIFILE; "ansiedit=" 0 or 1
//     selectfile:X:Y:PATHMASK     CFGSELECTFILE; "selectfile=" the choice
//     mseditor:MAXLINES:NOABORT:FILE   TEditorANSI ("msg_editor") on the
//                                 lines of FILE (a line ending in "\\" has its
//                                 wrap flag set); "mseditor=" 0 or 1, "top="
//                                 the window's top line, then one
//                                 "line=WRAP|TEXT|ATTRS" a line (ATTRS:
//                                 two hex digits a cell)
//     lineeditor:WIDTH:NOABORT:FILE    LINEEDITOR on the lines of FILE;
//                                 "lineeditor=" 0 or 1, then "line=TEXT"s
//     tagline:SETTING:DB:SECURITY  tagline::CHOOSE for a caller with that
//                                 tagline setting, database and level;
//                                 "tagline=TEXT", "db=N", "setting=N"
//     tagops:add|del:FILE:COUNT   appends "aN" or removes the line "dN" for N
//                                 from 1 to COUNT, one call each; "tagops=FAILS"
//     wait                        a key (ends a test's screen check)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "data/BBS_DATABASE.h"
#include "tests/support/form_record.h"
#include "tests/tools/driver_session.h"
#include "ui/BBS_Ansi_CfgCommon.h"
#include "ui/BBS_EDIT_LINE.h"
#include "ui/BBS_EDIT_TEXT.h"
#include "ui/BBS_Edit_Ansi.h"
#include "ui/BBS_Edit_Tagline.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Schemes.h"

namespace {

using driver::Split;

// The value is cut to int here and often cut again at the call, so a step argument of 300 for a
// uint8_t parameter reaches the widget as 44.
int Num(const std::string& Text) { return static_cast<int>(STRS2I(Text)); }

// "k=v,k=v" into a map; a key without "=" counts as 1.
std::map<std::string, std::string> Opts(const std::string& Text) {
    std::map<std::string, std::string> r;
    std::size_t start = 0;
    // "frame=2,shadow" gives frame "2" and shadow "1". A comma always ends a pair, so a value
    // cannot contain one, and a trailing comma adds nothing.
    while (start < Text.size()) {
        std::size_t end = Text.find(',', start);
        if (end == std::string::npos) end = Text.size();
        const std::string kv = Text.substr(start, end - start);
        const std::size_t eq = kv.find('=');
        // Only the first "=" splits, so a value may hold further ones. Without "=", eq is npos and
        // substr(0, npos) takes the whole piece as the key. Empty pieces are skipped, and a key
        // given twice keeps its last value.
        if (!kv.empty()) r[kv.substr(0, eq)] = eq == std::string::npos ? "1" : kv.substr(eq + 1);
        start = end + 1;
    }
    return r;
}

// Default stands in only for a key that is absent. "shadow=0" is therefore different from leaving
// shadow out: callers that pass a widget's present value as Default use this to leave the field as
// it was.
int Opt(const std::map<std::string, std::string>& O, const std::string& Key, int Default) {
    const auto it = O.find(Key);
    return it == O.end() ? Default : Num(it->second);
}

// Letters move on by one per column and per row (column 1 of row 1 is "c", of row 2 "d"), so a
// cell that a widget restores in the wrong place differs from its neighbours in the screen check.
void Background() {
    TBBSIO& io = *SESSION->IO;
    for (int y = 1; y <= io.ScreenRows; ++y) {
        std::string row;
        // The comparison counts as 1 on the last row, which is thus filled one column short. A
        // character in the bottom right cell can make a terminal scroll and shift the whole
        // pattern.
        for (int x = 1; x <= io.ScreenCols - (y == io.ScreenRows); ++x)
            row += static_cast<char>('a' + (x + y) % 26);
        // The low part runs through colours 1 to 7, never 0, and the part times 16 through
        // backgrounds 0 to 2. Row 5 gets 1 + 5 + 32 = 38, and the pairs repeat after 21 rows.
        WRITEXY(1, static_cast<uint16_t>(y), static_cast<uint16_t>(1 + y % 7 + 16 * (y % 3)), row);
    }
    // Later steps start from colour 7 and do not depend on the attribute of the last row.
    io.ANSICOLOR(7);
}

// Two columns of items: labels at 2 and 42, fields at 14 and 54, rows 3 on.
std::string FormStep(const std::map<std::string, std::string>& O) {
    // The form edits this record through the pointers handed to it below, so the record is
    // declared first and outlives the form.
    FormRecord r;
    TAnsiMenuForm f;
    f.ExitOnFirstUp = Opt(O, "firstup", 0) != 0;
    f.ExitOnLastDown = Opt(O, "lastdown", 0) != 0;
    auto L = [](int Row) { return static_cast<uint8_t>(Row + 2); };
    f.ADDSTR('T', "Text", 2, L(1), 14, L(1), 11, 20, 30, &r.Text, "Any text");
    f.ADDBOL('Y', "Yes/no", 2, L(2), 14, L(2), 11, 3, &r.Flag, "");
    f.ADDBYTE('B', "Byte", 2, L(3), 14, L(3), 11, 3, 3, 1, 200, &r.Byte, "");
    f.ADDWORD('W', "Word", 2, L(4), 14, L(4), 11, 5, 5, 0, 65535, &r.Word, "");
    f.ADDLONG('L', "Long", 2, L(5), 14, L(5), 11, 8, 8, -100, 100000, &r.Long, "");
    f.ADDTOG('O', "Option", 2, L(6), 14, L(6), 11, 5, 1, 3, "One Two Three", &r.Tog, "");
    f.ADDPATH('P', "Path", 2, L(7), 14, L(7), 11, 20, 60, &r.Path, "");
    f.ADDCHAR('C', "Char", 2, L(8), 14, L(8), 11, &r.Ch, "");
    f.ADDATTR('A', "Attr", 2, L(9), 14, L(9), 11, &r.Attr, "");
    f.ADDFLAG2('F', "Flags", 2, L(10), 14, L(10), 11, &r.Flags, &r.Desc, "");
    f.ADDNONE('N', "None", 2, L(11), 14, L(11), 11, "Ends the form");
    f.ADDITEM(13, 'J', "Julian", 42, L(1), 54, L(1), 11, 8, 8, &r.Julian, "");
    f.ADDITEM(14, 'U', "Unix", 42, L(2), 54, L(2), 11, 8, 8, &r.Unix, "");
    f.ADDPASS('S', "Password", 42, L(3), 54, L(3), 11, 20, 20, &r.Pass, "");
    f.ADDMASK('M', "Masked", 42, L(4), 54, L(4), 11, 20, 20, &r.Mask, "");
    f.ADDPIPE('I', "Pipe", 42, L(5), 54, L(5), 11, 20, 30, &r.Pipe, "");
    f.ADDCAPS('K', "Caps", 42, L(6), 54, L(6), 11, 20, 30, &r.Caps, "");
    f.ADDBITS('G', "Bits", 42, L(7), 54, L(7), 11, 4, &r.Bits, "");
    f.ADDBAR('R', "Bar", 42, L(8), 54, L(8), 11, &r.Bar, "");
    f.ADDITEM(21, 'D', "Address", 42, L(9), 54, L(9), 11, 23, 23, &r.Addr, "");
    // This item and the next share the letter H, while the other items each have a letter of their
    // own, so this pair shows how the form treats a hot key that names two items.
    f.ADDBOL('H', "Shared 1", 42, L(10), 54, L(10), 11, 3, &r.Shared1, "");
    f.ADDBOL('H', "Shared 2", 42, L(11), 54, L(11), 11, 3, &r.Shared2, "");
    const char key = f.EXECUTE(true);
    auto n = [](int64_t V) { return STRI2S(V); };
    // The key goes through uint8_t so that codes above 127 print as positive numbers. Values are
    // read from the record after EXECUTE, and strings go in as they are, so a ";" typed into a
    // field looks like a separator in the result line.
    return "form=" + n(static_cast<uint8_t>(key)) + "|text=" + r.Text + ";flag=" + n(r.Flag) +
           ";byte=" + n(r.Byte) + ";word=" + n(r.Word) + ";long=" + n(r.Long) + ";tog=" + n(r.Tog) +
           ";path=" + r.Path + ";char=" + n(static_cast<uint8_t>(r.Ch)) + ";attr=" + n(r.Attr) +
           ";flags=" + n(r.Flags) + ";descC=" + r.Desc[2].str() + ";julian=" + n(r.Julian) +
           ";unix=" + n(r.Unix) + ";pass=" + r.Pass + ";mask=" + r.Mask + ";pipe=" + r.Pipe +
           ";caps=" + r.Caps + ";bits=" + n(r.Bits) + ";bar=" + n(r.Bar.Active) + "," + n(r.Bar.Format) +
           ";addr=" + ADDR2STR(r.Addr, true) + ";shared1=" + n(r.Shared1) + ";shared2=" + n(r.Shared2) +
           ";changed=" + n(f.Changed) + ";exitedup=" + n(f.ExitedUp) + ";exiteddown=" + n(f.ExitedDown);
}

// Each option falls back on the box's present value, so a second "box" step with the same ID
// changes only what it names and keeps the rest from earlier steps.
void ApplyBox(TAnsiMenuBox& B, const std::map<std::string, std::string>& O) {
    // The scheme has to come first because it sets box fields as a group. With "scheme=1,frame=3"
    // the later assignment lets frame 3 win; in the other order the scheme could overwrite it.
    if (O.count("scheme")) SETTHEMEBOX(&B, nullptr, nullptr, nullptr, nullptr,
                                       static_cast<int16_t>(Opt(O, "scheme", 0)));
    B.Frame = static_cast<uint8_t>(Opt(O, "frame", B.Frame));
    B.Shadow = Opt(O, "shadow", B.Shadow) != 0;
    B.ThreeD = Opt(O, "threed", B.ThreeD) != 0;
    B.ShadowAttr = static_cast<uint8_t>(Opt(O, "shadowattr", B.ShadowAttr));
    B.Attr1 = static_cast<uint8_t>(Opt(O, "attr1", B.Attr1));
    B.Attr2 = static_cast<uint8_t>(Opt(O, "attr2", B.Attr2));
    B.Attr3 = static_cast<uint8_t>(Opt(O, "attr3", B.Attr3));
    B.Attr4 = static_cast<uint8_t>(Opt(O, "attr4", B.Attr4));
    B.HeaderAttr = static_cast<uint8_t>(Opt(O, "headerattr", B.HeaderAttr));
    B.HeaderType = static_cast<uint8_t>(Opt(O, "headertype", B.HeaderType));
    if (O.count("header")) B.Header = O.at("header");
}

// Missing options get fixed defaults here, not the list's present values as in ApplyBox, because
// the "list" step passes a newly made list. The scheme is again applied before the single fields.
void FillList(TAnsiListBox& L, const std::map<std::string, std::string>& O,
              const std::string& Items) {
    if (O.count("scheme"))
        SETTHEMEBOX(nullptr, nullptr, &L, nullptr, nullptr, static_cast<int16_t>(Opt(O, "scheme", 0)));
    L.AllowTag = static_cast<uint8_t>(Opt(O, "tag", 0));
    L.Current = static_cast<int16_t>(Opt(O, "current", 1));
    L.Top = static_cast<int16_t>(Opt(O, "top", 1));
    L.CloseX = static_cast<uint8_t>(Opt(O, "closex", 0));
    L.CloseY = static_cast<uint8_t>(Opt(O, "closey", 0));
    L.SortKeys[0].Mode = static_cast<TANSILISTBOXSORT>(Opt(O, "sort", 0));
    L.IgnoreCase = static_cast<uint8_t>(Opt(O, "ignorecase", 0));
    L.NoBox = static_cast<uint8_t>(Opt(O, "nobox", 0));
    const std::string bar = O.count("bar") ? O.at("bar") : "v";
    // Only the exact words "none" and "h" are special. Any other text, or no bar option, gives an
    // active bar of format 1, and "none" turns the bar off but still sets format 1.
    L.Bar.Active = bar != "none";
    L.Bar.Format = bar == "h" ? 0 : 1;
    std::size_t start = 0;
    // The "<=" lets a trailing ";" count: "a;b;" has size 4, start reaches 4 and a third, empty
    // item is added. The test for empty Items keeps an empty argument from adding one blank item
    // in the same way.
    while (start <= Items.size() && !Items.empty()) {
        std::size_t end = Items.find(';', start);
        if (end == std::string::npos) end = Items.size();
        std::string t = Items.substr(start, end - start);
        uint8_t tag = 0;
        if (!t.empty() && t[0] == '+') tag = 1;
        if (!t.empty() && t[0] == '~') tag = 2;
        // The tag mark is removed before "^" is looked for, so "+^Files" becomes a tagged item
        // with the separator mark. In "^+Files" the plus is not first, so it stays in the text and
        // the item is untagged. Only one mark is removed: "++a" is the tagged item "+a".
        if (tag) t.erase(0, 1);
        if (!t.empty() && t[0] == '^') t[0] = '\x02';
        L.ADD(t, tag);
        start = end + 1;
    }
}

// A text buffer of 1000 lines from a file: one line a line, a trailing
// backslash sets the line's wrap flag.
void LoadText(TAnsiBuffer& B, const std::string& File) {
    std::ifstream f(File, std::ios::binary);
    std::string t;
    int32_t n = 0;
    // The buffer's line count bounds the loop, so further lines of a longer file are dropped. Only
    // the newline is stripped: in a file with CR LF ends the CR stays in the text, and a backslash
    // before it is not the last character and sets no flag.
    while (std::getline(f, t) && n < B.Lines) {
        ++n;
        const bool wrap = !t.empty() && t.back() == '\\';
        if (wrap) t.pop_back();
        B.SETLINETEXT(n, t);
        // Line numbers start at 1 for SETLINETEXT but LineWrap is indexed from 0, hence n - 1.
        // Writing 0 as well as 1 sets the flag for every loaded line, whatever it was before.
        B.LineWrap[static_cast<std::size_t>(n - 1)] = wrap ? 1 : 0;
    }
    // A missing or empty file leaves n at 0, and the maximum still gives the editor one line to
    // stand on.
    B.LastLine = static_cast<uint16_t>(std::max(n, 1));
}

// The buffer's lines 1 to its last line as result lines.
void WriteText(const TAnsiBuffer& B, const std::string& Results, bool Attrs) {
    static const char hex[] = "0123456789ABCDEF";
    for (int32_t n = 1; n <= B.LastLine; ++n) {
        std::string line = "line=";
        if (Attrs) line += STRI2S(B.LineWrap[static_cast<std::size_t>(n - 1)]) + "|";
        line += B.GETLINETEXT(n);
        if (Attrs) {
            line += "|";
            for (int x = 1; x <= B.GETLINELENGTH(n); ++x) {
                // Cell takes column and line, both from 1. Each attribute gives its high half
                // first, so 0x1F is written as "1F" and a line of ten cells gets twenty digits.
                const uint8_t a = B.Cell(x, n)->Attr;
                line += hex[a >> 4];
                line += hex[a & 15];
            }
        }
        APPENDTEXT(Results, line);
    }
}

// The window title that tells a test a step is complete.
void Stamp(int Step) {
    // The title below is written straight to the descriptor, past the buffers of the session and
    // the console. Both are emptied first; otherwise the title could reach the terminal ahead of
    // the step's own output and a test would check an unfinished screen.
    SESSION->IO->BUFFLUSH();
    CONSOLE->BUFFLUSH();
    const std::string osc = "\x1b]2;step " + std::to_string(Step) + "\x07";
    // If the write fails the step still counts as done; only its title is lost.
    if (::write(STDOUT_FILENO, osc.data(), osc.size()) < 0) return;
}

// Returns 2 for bad usage, the code from Open if that fails, 5 for a step that lacks arguments or
// names an unknown box or list, and 0 at the end. An early return leaves out the "done" line, so
// its absence tells a test that the run broke off.
int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_driver ROOT RESULTS [options] STEP...\n");
        return 2;
    }
    const std::string results = argv[2];
    // SESSION is dereferenced only after this check, since a failed Open gives no session to work
    // on.
    if (const int code = driver::Open(argv[1], results)) return code;
    TBBSCore& s = *SESSION;
    TBBSIO& io = *s.IO;
    int i = 3;
    // The step loop begins at the index that Options leaves in i, so options have to stand before
    // the first step.
    driver::Options(argc, argv, i);
    // Boxes and the list live outside the loop because later steps refer to them. They are
    // destroyed when Run returns, which is before main closes the session they were drawn in.
    std::map<std::string, std::unique_ptr<TAnsiMenuBox>> boxes;
    std::unique_ptr<TAnsiListBox> list;

    // n numbers the steps from 1 without counting options, and is the number shown in the title.
    // An unknown verb does nothing but still takes a number. ShutDown is tested before each step,
    // so a session that ends stops the run, yet "done" is still written.
    for (int n = 1; i < argc && !s.ShutDown; ++i, ++n) {
        const std::string step = argv[i];
        const std::string verb = step.substr(0, step.find(':'));
        std::string line;
        if (verb == "bg") {
            Background();
        } else if (verb == "text") {
            io.OUTFULL(Split(step, 2)[1]);
        } else if (verb == "box") {
            const auto p = Split(step, 7);
            // OPTS may be left out, so six parts are enough. The check comes before the map
            // lookup, which creates an entry for an ID it does not know.
            if (p.size() < 6) return 5;
            auto& b = boxes[p[1]];
            if (!b) b = std::make_unique<TAnsiMenuBox>();
            ApplyBox(*b, Opts(p.size() > 6 ? p[6] : ""));
            b->OPEN(static_cast<int16_t>(Num(p[2])), static_cast<int16_t>(Num(p[3])),
                    static_cast<int16_t>(Num(p[4])), static_cast<int16_t>(Num(p[5])));
        } else if (verb == "close" || verb == "hide" || verb == "show") {
            const auto p = Split(step, 2);
            // Closing or hiding leaves the box in the map, so a later step can show it or open it
            // again with the settings it had.
            auto it = boxes.find(p[1]);
            if (it == boxes.end()) return 5;
            if (verb == "close") it->second->CLOSE();
            if (verb == "hide") it->second->HIDE();
            if (verb == "show") it->second->SHOW();
        } else if (verb == "themebox") {
            const auto p = Split(step, 7);
            if (p.size() < 7) return 5;
            THEMEBOX(static_cast<uint8_t>(Num(p[1])), p[6], static_cast<uint8_t>(Num(p[2])),
                     static_cast<uint8_t>(Num(p[3])), static_cast<uint8_t>(Num(p[4])),
                     static_cast<uint8_t>(Num(p[5])));
        } else if (verb == "msgbox") {
            const auto p = Split(step, 6);
            if (p.size() < 6) return 5;
            line = std::string("msgbox=") +
                   (THEMEMESSAGEBOX(static_cast<uint8_t>(Num(p[1])), static_cast<uint8_t>(Num(p[2])),
                                    static_cast<uint8_t>(Num(p[3])), p[4], p[5]) ? "1" : "0");
        } else if (verb == "showmsg") {
            const auto p = Split(step, 5);
            if (p.size() < 5) return 5;
            // The step keeps the free text as its last part while SHOWMSGBOX takes it second,
            // hence p[4] before p[2] and p[3].
            line = std::string("showmsg=") +
                   (SHOWMSGBOX(static_cast<uint8_t>(Num(p[1])), p[4], Num(p[2]) != 0,
                               static_cast<int16_t>(Num(p[3]))) ? "1" : "0");
        } else if (verb == "inbox") {
            const auto p = Split(step, 8);
            if (p.size() < 8) return 5;
            line = "inbox=" + INBOX(p[5], p[6], p[7], static_cast<uint8_t>(Num(p[1])),
                                    static_cast<uint8_t>(Num(p[2])), Num(p[3]) != 0,
                                    static_cast<int16_t>(Num(p[4])));
        } else if (verb == "attr") {
            const auto p = Split(step, 3);
            if (p.size() < 3) return 5;
            line = "attr=" + STRI2S(SELECTATTRIBUTE(static_cast<uint8_t>(Num(p[1])),
                                                    static_cast<int16_t>(Num(p[2]))));
        } else if (verb == "getstr") {
            const auto p = Split(step, 8);
            if (p.size() < 8) return 5;
            const auto o = Opts(p[6]);
            // The input object is new for each step, so nothing carries over. To continue at an
            // earlier cursor position, a test passes the last number of a former "getstr=" line
            // back as savedpos.
            TAnsiMenuInput in;
            if (o.count("scheme"))
                SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, &in,
                            static_cast<int16_t>(Opt(o, "scheme", 0)));
            in.ClearOnBack = Opt(o, "clearonback", 1) != 0;
            in.KeepPos = Opt(o, "keeppos", 0) != 0;
            in.SavedPos = static_cast<uint16_t>(Opt(o, "savedpos", 0));
            in.ReadOnly = Opt(o, "readonly", 0) != 0;
            // The key is appended, so exit keys that the input already has stay in force.
            if (Opt(o, "escexit", 0)) in.ExitKeys += '\x1b';
            // The text is fetched in a statement of its own because Changed, ExitCode and SavedPos
            // are results of this call. Inside one long expression C++ would be free to read them
            // before GETSTR had run.
            const std::string r = in.GETSTR(
                static_cast<uint16_t>(Num(p[1])), static_cast<uint16_t>(Num(p[2])),
                static_cast<uint16_t>(Num(p[3])), static_cast<uint16_t>(Num(p[4])),
                static_cast<uint16_t>(Num(p[5])), p[7]);
            line = "getstr=" + r + "|" + STRI2S(in.Changed) + "|" +
                   STRI2S(static_cast<uint8_t>(in.ExitCode)) + "|" + STRI2S(in.SavedPos);
        } else if (verb == "getnum") {
            const auto p = Split(step, 8);
            if (p.size() < 8) return 5;
            TAnsiMenuInput in;
            line = "getnum=" + STRI2S(in.GETNUM(
                static_cast<uint16_t>(Num(p[1])), static_cast<uint16_t>(Num(p[2])),
                static_cast<uint16_t>(Num(p[3])), static_cast<uint16_t>(Num(p[4])), Num(p[5]),
                Num(p[6]), Num(p[7])));
        } else if (verb == "getchar") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            TAnsiMenuInput in;
            // An empty DEFAULT becomes a space, as there is no first character to take. The call
            // also stands alone so that ExitCode is read after it.
            const char c = in.GETCHAR(static_cast<uint16_t>(Num(p[1])),
                                      static_cast<uint16_t>(Num(p[2])), p[3].empty() ? ' ' : p[3][0]);
            line = "getchar=" + std::string(1, c) + "|" + STRI2S(static_cast<uint8_t>(in.ExitCode));
        } else if (verb == "list") {
            const auto p = Split(step, 7);
            if (p.size() < 7) return 5;
            // A new list replaces the one before, with its tags and position. This step only
            // prepares it; the "open" step draws and runs it.
            list = std::make_unique<TAnsiListBox>();
            FillList(*list, Opts(p[5]), p[6]);
            list->X1 = static_cast<uint8_t>(Num(p[1]));
            list->Y1 = static_cast<uint8_t>(Num(p[2]));
            // Width and Rows count the inside without the frame: X1 = 10 and X2 = 40 give 29, and
            // "open" gets the corner back as 10 + 29 + 1 = 40. Both steps must use the same rule
            // or the box changes size.
            list->Width = static_cast<int16_t>(Num(p[3]) - Num(p[1]) - 1);
            list->Rows = static_cast<int16_t>(Num(p[4]) - Num(p[2]) - 1);
        } else if (verb == "open") {
            if (!list) return 5;
            // The same object is used for each "open" until the next "list" step, so a list can be
            // closed, sorted and opened again without naming its items anew. The fields below are
            // read once OPEN has returned.
            list->OPEN(list->X1, list->Y1, static_cast<uint8_t>(list->X1 + list->Width + 1),
                       static_cast<uint8_t>(list->Y1 + list->Rows + 1));
            line = "list=" + STRI2S(static_cast<uint8_t>(list->ExitCode)) + "|" +
                   STRI2S(list->Current) + "|" + STRI2S(list->Top) + "|" +
                   STRI2S(list->TaggedCount);
        } else if (verb == "sort") {
            const auto p = Split(step, 3);
            if (!list || p.size() < 3) return 5;
            list->SORT(Num(p[1]), Num(p[2]));
            line = "sort=";
            for (int k = 0; k < list->Count; ++k) line += (k ? ";" : "") + list->Items[static_cast<std::size_t>(k)].Text;
        } else if (verb == "noredraw") {
            // Without a list this step and "lclose" do nothing, whereas "open" and "sort" end the
            // run with code 5.
            if (list) list->NoRedraw = 1;
        } else if (verb == "lclose") {
            if (list) list->CLOSE();
        } else if (verb == "scheme") {
            const auto p = Split(step, 2);
            const auto theme = static_cast<int16_t>(Num(p[1]));
            TAnsiMenuBox box;
            TAnsiListBox items;
            const std::string title = "Scheme";
            // This must run before the drawing: VERTICALLINE takes no theme argument and the four
            // colours reported below are globals, so both depend on the scheme having been set.
            SETTHEMEBOX(&box, nullptr, &items, &title, nullptr, theme);
            box.OPEN(2, 2, 30, 8);
            items.ADD("First", 0);
            items.ADD("Second", 0);
            // Set before OPEN, which would otherwise run the list and wait for a key, as the
            // "open" step wants it to.
            items.DrawOnly = 1;
            items.OPEN(40, 2, 60, 8);
            items.UPDATE();
            VERTICALLINE(70, 2, 8);
            line = "scheme=" + STRI2S(CFGTHEMETEXTHI) + "|" + STRI2S(CFGTHEMETEXTLO) + "|" +
                   STRI2S(CFGTHEMEFORMDATA) + "|" + STRI2S(CFGTHEMEOKATTR);
        } else if (verb == "pageform") {
            const auto p = Split(step, 2);
            const int pages = p.size() > 1 ? Num(p[1]) : 1;
            // The form writes through pointers into these arrays, so they are declared before it
            // and outlive it. They hold seven pages, and both loops stop at seven: "pageform:9"
            // makes and reports seven. All values start as 0, so two untouched pages give
            // "pageform=0|0;0;0|0;0;0".
            bool zone[7] = {}, zip[7] = {};
            uint16_t count[7] = {};
            TAnsiPageForm form("Page form");
            // This n hides the step number of the outer loop, which stays unchanged for Stamp.
            for (int n = 0; n < pages && n < 7; ++n) {
                form.CREATEPAGE("Page" + STRI2S(n + 1));
                form.ADDBOL("Zone", &zone[n], "The zone");
                form.ADDBOL("Zip", &zip[n], "The zip");
                form.ADDINT(5, "Count", 0, 999, &count[n], "");
            }
            form.EXECUTE();
            line = "pageform=" + STRI2S(form.CHANGED());
            for (int n = 0; n < pages && n < 7; ++n)
                line += "|" + STRI2S(zone[n]) + ";" + STRI2S(zip[n]) + ";" + STRI2S(count[n]);
        } else if (verb == "form") {
            const auto p = Split(step, 2);
            line = FormStep(Opts(p.size() > 1 ? p[1] : ""));
        } else if (verb == "cmdoption") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            line = "cmdoption=" + STRI2S(static_cast<uint8_t>(GETCOMMANDOPTION(
                static_cast<uint8_t>(Num(p[1])), p[3], static_cast<int16_t>(Num(p[2])))));
        } else if (verb == "edit") {
            const auto p = Split(step, 5);
            if (p.size() < 5) return 5;
            // EDITTEXTFILE takes the view flag after the file name, while the step gives it
            // before, hence p[4] ahead of p[3].
            line = std::string("edit=") +
                   (EDITTEXTFILE(Num(p[1]) != 0, Num(p[2]) != 0, p[4], Num(p[3]) != 0) ? "1" : "0");
        } else if (verb == "ansiedit") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            line = std::string("ansiedit=") + (EDITANSIFILE(Num(p[1]) != 0, Num(p[2]) != 0, p[3]) ? "1" : "0");
        } else if (verb == "selectfile") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            std::string chosen;
            CFGSELECTFILE(chosen, static_cast<uint8_t>(Num(p[1])), static_cast<uint8_t>(Num(p[2])), p[3],
                          1, 1, 1, 0);
            line = "selectfile=" + chosen;
        } else if (verb == "mseditor") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            // The editor works on this buffer in place. It is written out whatever EDIT returns,
            // so after an abort the result lines show the text as the editor left it.
            TAnsiBuffer text(SESSION, 80, 1000);
            LoadText(text, p[3]);
            TEditorANSI e(SESSION, "msg_editor", text);
            e.MaxLines = static_cast<uint16_t>(Num(p[1]));
            // One less than the 80 columns of the buffer.
            e.LineWidth = 79;
            e.Forced = static_cast<uint8_t>(Num(p[2]));
            // This step has several result lines, so it writes them itself and leaves "line"
            // empty, which makes the common write after the step skip it. EDIT runs in this
            // statement, so TopLine in the next one is the value after editing.
            APPENDTEXT(results, std::string("mseditor=") + (e.EDIT() ? "1" : "0"));
            APPENDTEXT(results, "top=" + STRI2S(e.TopLine));
            WriteText(text, results, true);
        } else if (verb == "lineeditor") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            TAnsiBuffer text(SESSION, 80, 1000);
            LoadText(text, p[3]);
            std::string title;
            const bool saved = LINEEDITOR(text, static_cast<uint8_t>(Num(p[1])), 99, false, Num(p[2]) != 0, title);
            APPENDTEXT(results, std::string("lineeditor=") + (saved ? "1" : "0"));
            WriteText(text, results, false);
        } else if (verb == "tagline") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            // A reference to the session's own user record, so the values set here stay in force
            // for later steps. Database and setting are read back after CHOOSE because the choice
            // can change them.
            RECUSER& u = SESSION->User->ThisUser;
            u.UseTagLines = static_cast<uint8_t>(Num(p[1]));
            u.TaglineDB = static_cast<uint8_t>(Num(p[2]));
            u.Security = static_cast<int16_t>(Num(p[3]));
            u.PermIdx = 12;
            const std::string t = tagline::CHOOSE(*SESSION);
            APPENDTEXT(results, "tagline=" + t);
            APPENDTEXT(results, "db=" + STRI2S(u.TaglineDB));
            APPENDTEXT(results, "setting=" + STRI2S(u.UseTagLines));
        } else if (verb == "tagops") {
            const auto p = Split(step, 4);
            if (p.size() < 4) return 5;
            int fails = 0;
            // This i hides the argument index, so the step loop does not move on. A COUNT of 0
            // makes no call and reports "tagops=0".
            for (int i = 1; i <= Num(p[3]); ++i) {
                // Any word other than "add" removes lines. With COUNT 3 the calls use "a1" to
                // "a3", or "d1" to "d3", and each call that returns false adds one to the count
                // reported.
                const bool ok = p[1] == "add" ? tagline::Append(p[2], "a" + STRI2S(i))
                                              : tagline::Remove(p[2], 0, "d" + STRI2S(i));
                fails += ok ? 0 : 1;
            }
            APPENDTEXT(results, "tagops=" + STRI2S(fails));
        } else if (verb == "wait") {
            io.GETKEY();
        }
        // The order matters: screen output first, then the result line, then the title. A test
        // that sees the title of step n can rely on the result of that step being in the file
        // already.
        io.BUFFLUSH();
        if (!line.empty()) APPENDTEXT(results, line);
        Stamp(n);
    }
    APPENDTEXT(results, "done");
    io.BUFFLUSH();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Close runs after every way out of Run, including bad usage and a failed Open, so it must
    // cope with a session that was never opened. The code is kept first so that closing does not
    // change the exit status.
    const int code = Run(argc, argv);
    driver::Close();
    return code;
}
