#include "config/BBS_CFG_THEME.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "config/BBS_CFG_COMMON.h"
#include "config/BBS_CFG_MAIN.h"
#include "config/BBS_CFG_MENUEDIT.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_MenuInput.h"

namespace {

bool ShuttingDown() { return !SESSION || SESSION->ShutDown; }

std::string ThemeFolder(const RECTHEME& Theme) {
    return BBSCFG.ThemePath.str() + Theme.FileName.str() + "/";
}

// A prompt line's number: 0..554 for "000".."554", else -1.
int PromptNumber(const std::string& Line) {
    if (Line.size() < 3) return -1;
    const std::string num = Line.substr(0, 3);
    if (num == "000") return 0;
    const int64_t n = STRS2I(num);
    return n >= 1 && n < PromptCount ? static_cast<int>(n) : -1;
}

std::string PromptLine(int Num, const std::string& Text) {
    return STRPADL(STRI2S(Num), 3, '0') + " " + Text;
}

}  // namespace

// ---- The prompt files -------------------------------------------------------

void READPROMPTCOMMENTS(const std::string& FileName, RecPromptComments& Comments) {
    for (auto& c : Comments) c = RECPROMPTCOMMENT{};
    std::vector<std::string> lines;
    if (!READTEXTLINES(FileName, lines)) return;
    std::vector<std::string> pending;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (line[0] == ';') {
            // "; " begins a comment; a comment written without the blank
            // keeps its first character.
            const std::string text = line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1);
            if (pending.size() < PromptCommentLines) pending.push_back(text.substr(0, PromptCommentWidth));
            continue;
        }
        const int n = PromptNumber(line);
        if (n >= 0)
            for (std::size_t i = 0; i < pending.size(); ++i) Comments[static_cast<std::size_t>(n)].Line[i] = pending[i];
        pending.clear();
    }
}

void LOADEDITPROMPTS(const RECTHEME& Theme, TPromptEdit& Edit) {
    if (SESSION) SESSION->LOADPROMPTCHAIN(Theme, Edit.Prompts, Edit.Sources);
    READPROMPTCOMMENTS(BBSCFG.DataPath.str() + "prompts.dat", Edit.Comments);
}

bool SAVETHEMEPROMPTS(const RECTHEME& Theme, const TPromptEdit& Edit) {
    const std::string folder = ThemeFolder(Theme);
    TKDLStringList out;
    for (int n = 0; n < PromptCount; ++n) {
        const auto at = static_cast<std::size_t>(n);
        if (Edit.Sources[at] != 4) continue;
        for (const std::string& c : Edit.Comments[at].Line)
            if (!c.empty()) out.ADD("; " + c);
        out.ADD(PromptLine(n, Edit.Prompts[at]));
    }
    // The whole new file first: a failed write must not cost the theme the
    // prompts it has.
    const std::string fresh = folder + "prompts.new", txt = folder + "prompts.txt",
                      bak = folder + "prompts.bak";
    if (out.SAVEFILE(fresh, false) != 0) {
        if (!DIREXISTS(fresh)) FILEERASE(fresh);
        return false;
    }
    FILEERASE(bak);
    // A link keeps prompts.txt in place for the nodes until the rename
    // below replaces it in one step.
    if (FILEEXIST(txt) && ::link(txt.c_str(), bak.c_str()) != 0) FILECOPY(txt, bak, true);
    if (FILERENAME(fresh, txt) != 0) {
        FILEERASE(fresh);
        return false;
    }
    return true;
}

// ---- The prompt editor --------------------------------------------------------

namespace {

constexpr char KeyEsc = 27, KeyEnter = 13, KeyCtrlY = 25;

struct PromptScreen {
    TPromptEdit* Edit = nullptr;
    const TAnsiListBox* List = nullptr;
};

std::string PromptListText(const TPromptEdit& E, int N) {
    const auto at = static_cast<std::size_t>(N);
    return STRPADL(STRI2S(N), 3, '0') + " " + STRI2S(E.Sources[at]) + " " + E.Prompts[at];
}

// A row of the list; the comments of the prompt under the bar go below it.
void ShowPromptRow(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted, const std::string& Text, uint8_t,
                   uint16_t, void* Data) {
    const auto* s = static_cast<const PromptScreen*>(Data);
    const std::string row = STRPADR(Text.empty() ? Text : " " + Text, Width, ' ').substr(0, Width);
    WRITEXY(X, Y, Highlighted ? s->List->HiAttr : s->List->LoAttr, row);
    if (!Highlighted) return;
    const int n = PromptNumber(Text);
    if (n < 0) return;
    for (int i = 0; i < PromptCommentLines; ++i)
        WRITEXY(4, static_cast<uint16_t>(20 + i), CFGTHEMETEXTLO,
                STRPADR(s->Edit->Comments[static_cast<std::size_t>(n)].Line[static_cast<std::size_t>(i)], 75, ' '));
}

// The 555 prompts with the source of each; Enter edits one.
class TPromptList : public TCfgListEditor {
public:
    TPromptList(const RECTHEME& Theme, TPromptEdit& AEdit)
        : TCfgListEditor({"Prompts (" + Theme.FileName.str() + ")", 2, 2, 79, 23, "Num S Text",
                          "Enter/Edit  Esc/Exit  S: 1 prompts.dat 2 default 3 inherited 4 own", 2, 4, 79, 18,
                          "\r\x1b", ""}),
          Edit(AEdit) {
        Screen.Edit = &Edit;
        Screen.List = &List;
        List.SETUPDATEPROC(ShowPromptRow, &Screen);
    }

protected:
    void MAKELIST() override {
        for (int n = 0; n < PromptCount; ++n) List.ADD(PromptListText(Edit, n), 0);
    }
    bool ONKEY(char Key, bool) override {
        const int cur = CURRENT();
        if (Key == KeyEsc) return false;
        if (Key != KeyEnter || cur < 1) return true;
        const auto at = static_cast<std::size_t>(cur - 1);
        TAnsiMenuInput input;
        SETTHEMEBOX(nullptr, nullptr, nullptr, nullptr, &input, -1);
        input.ExitKeys = std::string{KeyEnter, KeyEsc};
        const int row = Layout.LY1 + 1 + (List.Current - List.Top);
        const std::string text = input.GETSTR(10, static_cast<uint16_t>(row), 69, 255, 1, Edit.Prompts[at]);
        // Enter makes the prompt the theme's own, also when it is taken
        // as inherited.
        if (input.ExitCode == KeyEnter) {
            Edit.Prompts[at] = text;
            Edit.Sources[at] = 4;
        }
        return true;
    }

private:
    TPromptEdit& Edit;
    PromptScreen Screen;
};

}  // namespace

void EDITPROMPTS(const RECTHEME& Theme) {
    if (!SESSION || !SESSION->IO) return;
    auto edit = std::make_unique<TPromptEdit>();
    {
        const TCfgScreenKeep keep;
        SHOWMSGBOX(2, "Loading theme: " + Theme.FileName.str(), false, -1);
        LOADEDITPROMPTS(Theme, *edit);
    }
    TPromptList(Theme, *edit).EXECUTE();
    if (!ShuttingDown() && SHOWMSGBOX(1, "Save changes?", true, -1) && !SAVETHEMEPROMPTS(Theme, *edit))
        SHOWMSGBOX(0, "Error saving", false, -1);
}

// ---- The theme form -------------------------------------------------------------

namespace {

// A theme's fallback for one kind of file, chosen from the theme list.
struct InheritField {
    std::string* Value;
    std::string Exclude;
};

void InheritPicker(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto* f = static_cast<InheritField*>(Data);
    if (Mode == 1) {
        const std::string chosen = CONFIGURATION_THEMEEDITOR(true, f->Exclude);
        if (!chosen.empty() && chosen != *f->Value) {
            *f->Value = chosen;
            Changed = true;
        }
    }
    WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, STRPADR(*f->Value, 20, ' '));
}

// Ctrl-Y on an inherit picker: the theme inherits nothing of that kind.
struct InheritClear {
    TAnsiPageForm* Form;
    uint8_t Page;
};

void ClearInherit(char Key, bool& Redraw, bool& Changed, void* Data) {
    auto* c = static_cast<InheritClear*>(Data);
    if (Key != KeyCtrlY || c->Form->CurrentPage != c->Page) return;
    TAnsiMenuForm& page = *c->Form->Pages[c->Page - 1];
    FORMITEMREC& item = page.Item(page.Current);
    if (item.Custom != InheritPicker) return;
    auto* f = static_cast<InheritField*>(item.CustomData);
    if (f->Value->empty()) return;
    f->Value->clear();
    Changed = true;
    Redraw = true;
}

struct ThemeAction {
    RECTHEME* Theme;
    bool Prompts;
};

void RunThemeAction(uint8_t Mode, FORMITEMREC&, bool&, void* Data) {
    if (Mode != 1) return;
    auto* a = static_cast<ThemeAction*>(Data);
    if (a->Prompts) EDITPROMPTS(*a->Theme);
    else CONFIGURATION_MENUEDITOR(a->Theme);
}

// One of the theme's four box styles, in a form of its own.
void EditThemeBox(uint8_t Mode, FORMITEMREC& Item, bool& Changed, void* Data) {
    auto* b = static_cast<RECTHEMEBOX*>(Data);
    if (Mode != 1) {
        WRITEXY(Item.FieldX, Item.FieldY, CFGTHEMEFORMDATA, "Frame " + STRI2S(b->FrameType));
        return;
    }
    bool shadow = b->Shadow != 0;
    {
        TAnsiPageForm form("Box " + STRI2S(Item.CallerValue));
        form.CREATEPAGE("Box");
        form.ADDINT(4, "Frame", 1, 8, &b->FrameType, "Frame type (1-8)");
        uint8_t* colours[] = {&b->BoxAttr, &b->BoxAttr2, &b->BoxAttr3, &b->BoxAttr4};
        for (int i = 0; i < 4; ++i)
            form.ADD(10, "Box Color " + STRI2S(i + 1), 3, 3, colours[i], "Color " + STRI2S(i + 1) + " of the frame");
        form.ADDBOL("Shadow", &shadow, "Draw a shadow under the box");
        const std::pair<const char*, uint8_t*> more[] = {
            {"Shadow Color", &b->ShadowAttr}, {"Header Color", &b->HeadAttr}, {"OK Color", &b->OKAttr},
            {"Text Color", &b->TextAttr},     {"Bar Low", &b->BarLow},        {"Bar Low Key", &b->BarLowKey},
            {"Bar High", &b->BarHigh},        {"Bar High Key", &b->BarHighKey}};
        form.ADDTOG("Header Type", 0, 2, "Center Left Right", &b->HeadType, "Position of the box header");
        for (const auto& [label, var] : more) form.ADD(10, label, 3, 3, var, label);
        form.EXECUTE();
        Changed = Changed || form.CHANGED();
    }
    b->Shadow = shadow ? 1 : 0;
}

// The text fields of the form, edited as strings and put back after.
struct ThemeTexts {
    std::string Desc, Author, Group, Contact, Access;
    std::string Fallback[4];
};

}  // namespace

void EDITTHEME(RECTHEME& Theme) {
    const TCfgScreenKeep keep;
    ThemeTexts t{Theme.Desc.str(), Theme.Author.str(), Theme.Group.str(), Theme.Contact.str(),
                 Theme.ListACS.str(),
                 {Theme.PromptFallback.str(), Theme.TextFallback.str(), Theme.MenuFallback.str(),
                  Theme.ScriptFallback.str()}};
    uint8_t* defs[4] = {&Theme.DefPrompt, &Theme.DefText, &Theme.DefMenu, &Theme.DefScript};
    bool useDef[4];
    for (int i = 0; i < 4; ++i) useDef[i] = *defs[i] != 0;
    bool ascii = Theme.AllowASCII != 0, ansi = Theme.AllowANSI != 0, lightYN = Theme.LightbarYN != 0;

    TAnsiPageForm form("Theme (" + Theme.FileName.str() + ")");
    form.LabelWidth = 18;
    InheritClear clear{&form, 0};
    form.ExtraKeys = std::string(1, KeyCtrlY);
    form.OnKey = ClearInherit;
    form.OnKeyData = &clear;
    form.CREATEPAGE("General");
    form.ADD(2, "Description", 40, 40, &t.Desc, "Description of theme");
    form.ADD(2, "Author", 30, 30, &t.Author, "Author of theme");
    form.ADD(2, "Group", 30, 30, &t.Group, "Group of author");
    form.ADD(2, "Contact", 40, 60, &t.Contact, "Contact information of author");
    // The record is packed: its 16-bit field is edited through a copy.
    uint16_t order = Theme.Order;
    form.ADDINT(5, "Order", 1, 65000, &order, "Position of theme in theme list");
    form.ADD(2, "Access", 30, 30, &t.Access, "Security requirements to choose this theme");
    form.ADDINT(4, "Font", 0, 8, &Theme.FontMode, "Font mode of theme (0/None)");
    form.ADDINT(4, "Color", 0, 2, &Theme.ColorMode, "Color mode of theme");
    form.ADDBOL("Allow ASCII", &ascii, "Allow theme for ASCII callers");
    form.ADDBOL("Allow ANSI", &ansi, "Allow theme for ANSI callers");
    form.ADDBOL("Lightbar Yes/No", &lightYN, "Use lightbar Yes/No questions");

    static const char* const Kinds[4] = {"Prompts", "Text", "Menus", "Scripts"};
    static const char* const Missing[4] = {"prompt", "text file", "menu", "script"};
    InheritField inherit[4];
    const std::string def = BBSCFG.DefaultTheme.str();
    form.CREATEPAGE("Inherit");
    clear.Page = form.PageCount;
    for (int i = 0; i < 4; ++i) {
        inherit[i] = {&t.Fallback[i], Theme.FileName.str()};
        form.ADDNONE(std::string("Inherit ") + Kinds[i], 0, InheritPicker, &inherit[i],
                     std::string("Theme to inherit ") + Kinds[i] + " from (Enter/Select CTRL-Y/None)");
        form.Pages[form.PageCount - 1]->Item(form.Pages[form.PageCount - 1]->Count).FieldSize = 20;
        form.ADDBOL(std::string("Default ") + Kinds[i], &useDef[i],
                    "Use default theme (" + def + ") when missing " + Missing[i]);
    }

    // Colours (type 10) and characters (type 9) of the input fields and lists.
    struct InputField {
        uint8_t Type;
        const char* Label;
        void* Var;
        const char* Help;
    };
    const InputField inputs[] = {
        {10, "Text Color", &Theme.FieldColor1, "Color of text in input fields"},
        {10, "Fill Color", &Theme.FieldColor2, "Color of the empty part of input fields"},
        {9, "Fill Char", &Theme.FieldChar, "Character of the empty part of input fields"},
        {9, "Password Char", &Theme.EchoChar, "Character shown for typed passwords"},
        {9, "Left Char", &Theme.LeftChar, "Character left of input fields"},
        {10, "Left Color", &Theme.LeftAttr, "Color of the character left of input fields"},
        {9, "Right Char", &Theme.RightChar, "Character right of input fields"},
        {10, "Right Color", &Theme.RightAttr, "Color of the character right of input fields"},
        {9, "File Tag Char", &Theme.TagChar, "Character of tagged files"},
        {9, "New Msg Char", &Theme.NewMsgChar, "Character of bases with new messages"},
        {9, "New Vote Char", &Theme.NewVoteChar, "Character of polls not voted on"},
    };
    form.CREATEPAGE("Input");
    for (const InputField& f : inputs) {
        const uint8_t width = f.Type == 10 ? 3 : 1;
        form.ADD(f.Type, f.Label, width, width, f.Var, f.Help);
    }

    form.CREATEPAGE("Colors");
    for (int i = 0; i < 10; ++i)
        form.ADD(10, "Color " + STRI2S(i), 3, 3, &Theme.Colors[i], "Theme color " + STRI2S(i) + " (|T" + STRI2S(i) + ")");

    form.CREATEPAGE("Boxes");
    for (int i = 0; i < 4; ++i) {
        form.ADDNONE("Box " + STRI2S(i + 1), static_cast<uint16_t>(i + 1), EditThemeBox, &Theme.Box[i],
                     "Box style " + STRI2S(i + 1) + " of the theme (Enter/Edit)");
        form.Pages[form.PageCount - 1]->Item(form.Pages[form.PageCount - 1]->Count).FieldSize = 8;
    }
    form.ADD(20, "Voting Bar", 6, 6, &Theme.VotingBar, "Percent bar of the voting booth");
    form.ADD(20, "File Bar", 6, 6, &Theme.FileBar, "Percent bar of the file lists");
    form.ADD(20, "Message Bar", 6, 6, &Theme.MsgBar, "Percent bar of the message reader");

    ThemeAction menus{&Theme, false}, prompts{&Theme, true};
    form.CREATEPAGE("Editors");
    form.ADDNONE("Menu Editor", 0, RunThemeAction, &menus, "Edit the menus of this theme");
    form.ADDNONE("Prompt Editor", 0, RunThemeAction, &prompts, "Edit the prompts of this theme");
    form.EXECUTE();

    Theme.Order = order;
    Theme.Desc = t.Desc;
    Theme.Author = t.Author;
    Theme.Group = t.Group;
    Theme.Contact = t.Contact;
    Theme.ListACS = t.Access;
    Theme.PromptFallback = t.Fallback[0];
    Theme.TextFallback = t.Fallback[1];
    Theme.MenuFallback = t.Fallback[2];
    Theme.ScriptFallback = t.Fallback[3];
    for (int i = 0; i < 4; ++i) *defs[i] = useDef[i] ? 1 : 0;
    Theme.AllowASCII = ascii ? 1 : 0;
    Theme.AllowANSI = ansi ? 1 : 0;
    Theme.LightbarYN = lightYN ? 1 : 0;
}

// ---- The theme list -----------------------------------------------------------------

namespace {

class TThemeList : public TCfgListEditor {
public:
    TThemeList(bool ASelect, const std::string& Exclude)
        : TCfgListEditor({"Themes", 5, 5, 75, 19, "Directory            Description                              Order",
                          "", 5, 8, 75, 17, "\r\x1b", ""}),
          Select(ASelect), ExcludeUpper(STRUPPER(Exclude)) {}
    std::string Chosen;

protected:
    void MAKELIST() override {
        std::unique_ptr<TKDLStringList> themes;
        GETTHEMELIST(themes, false, 1);
        for (int32_t i = 0; themes && i < themes->Count; ++i) {
            const std::string line = themes->STRINGS(i);
            const std::string folder = STRWORDGET(2, line, '\0');
            if (!ExcludeUpper.empty() && STRUPPER(folder) == ExcludeUpper) continue;
            const std::string order = STRI2S(STRS2I(STRWORDGET(1, line, '\0')));
            List.ADD(STRPADR(folder, 20, ' ') + " " + STRPADR(STRWORDGET(3, line, '\0'), 40, ' ') + " " +
                         STRPADL(order, 5, ' '),
                     0);
        }
        List.ADD("", 0);
    }
    bool ONKEY(char Key, bool) override {
        if (Key == KeyEsc) return false;
        const int cur = CURRENT();
        if (Key != KeyEnter || cur < 1) return true;
        const std::string folder = STRWORDGET(1, List.Items[static_cast<std::size_t>(cur - 1)].Text, ' ');
        RECTHEME theme{};
        if (folder.empty() || !GETTHEME(folder, theme)) return true;
        if (Select) {
            Chosen = folder;
            return false;
        }
        Box.HIDE();
        EDITTHEME(theme);
        if (!SAVETHEME(folder, theme)) SHOWMSGBOX(0, "Error saving", false, -1);
        Box.SHOW();
        return true;
    }

private:
    bool Select;
    std::string ExcludeUpper;
};

}  // namespace

std::string CONFIGURATION_THEMEEDITOR(bool Select, const std::string& Exclude) {
    // Boxes and lists cannot be placed on a plain-text screen.
    if (!SESSION || !SESSION->IO || SESSION->IO->Graphics == 0) return {};
    TThemeList list(Select, Exclude);
    list.EXECUTE();
    return list.Chosen;
}
