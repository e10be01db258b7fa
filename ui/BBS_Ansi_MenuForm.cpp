/*
 * Draws and runs forms of labelled fields that are bound to the caller's variables, as one form or
 * as numbered pages in a box. Adding an item stores a raw pointer to a variable, which must
 * outlive the form's use of it; EXECUTE then reads keys, moves a highlight bar and edits the
 * variable in place, or returns a key to its caller. Drawing and editing both switch on the same
 * item type number, so the two must agree with each other and with the pointer type given. The
 * page form holds one menu form per page and reads their exit keys to turn pages.
 */
#include "ui/BBS_Ansi_MenuForm.h"

#include <algorithm>

#include "data/BBS_COMMON.h"
#include "data/BBS_DATABASE.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_Schemes.h"
#include "ui/BBS_Ansi_Session.h"

using ui::WriteAt;

namespace {

constexpr uint8_t KeyTab = 9, KeyEnter = 13, KeyEscape = 27, KeySpace = 32;
constexpr uint8_t ExtMouse = 0, ExtHome = 'G', ExtUp = 'H', ExtPgUp = 'I', ExtLeft = 'K',
                  ExtRight = 'M', ExtEnd = 'O', ExtDown = 'P', ExtPgDn = 'Q';
// Returned when the bar moves off the top or bottom of a form. The cast matters: where char is
// signed, a result holding this code would not compare equal to the plain number 255.
constexpr char Exit255 = static_cast<char>(255);

// The cast is unchecked. The caller must have matched ItemType to T and must know that Value is
// not null.
template <typename T>
T& As(const FORMITEMREC& I) {
    return *static_cast<T*>(I.Value);
}

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }

// Word N (from 1) of a blank-separated list, "_" shown as a blank.
std::string OptionWord(const std::string& Words, int N) {
    // With "Horizontal Vertical", N = 2 gives "Vertical". An N below 1 or past the last word gives
    // an empty string, which ADDTOG of the page form uses to find the end of the list.
    int n = 0;
    std::size_t at = 0;
    while (at < Words.size()) {
        while (at < Words.size() && Words[at] == ' ') ++at;
        if (at >= Words.size()) break;
        std::size_t end = Words.find(' ', at);
        if (end == std::string::npos) end = Words.size();
        if (++n == N) {
            std::string w = Words.substr(at, end - at);
            std::replace(w.begin(), w.end(), '_', ' ');
            return w;
        }
        at = end;
    }
    return {};
}

std::string DateText(int32_t Value, bool Unix) {
    // Zero stands for no date and has a text of its own; EDITOPTION turns that same text back into
    // 0 and skips the date conversion.
    if (Value == 0) return "00/00/00";
    return Unix ? DATEUNIX2STR(static_cast<uint32_t>(Value), 1) : DATEJULIAN2STR(Value, 1);
}

std::string YesNo(bool Value) { return Value ? "Yes" : "No"; }

}  // namespace

// ---- TAnsiMenuForm -------------------------------------------------------------

TAnsiMenuForm::TAnsiMenuForm() : Input(std::make_unique<TAnsiMenuInput>()) {}

TAnsiMenuForm::~TAnsiMenuForm() { CLEAR(); }

// Frees the items, so pointers returned by ADDITEM are dead afterwards. The bound variables are
// left alone, and so are settings such as HiddenKeys and the colours.
void TAnsiMenuForm::CLEAR() {
    for (auto& i : Items) i.reset();
    Count = 0;
    Current = 1;
    Changed = false;
}

// The form owns the record and the returned pointer is for filling in further fields. A full form
// returns null and drops the item, so callers that go on to set fields must test the result first.
FORMITEMREC* TAnsiMenuForm::ADDITEM(uint8_t Type, char HK, const std::string& Label, uint8_t LX,
                                    uint8_t LY, uint8_t FX, uint8_t FY, uint8_t LS, uint8_t FS,
                                    uint16_t MS, void* Var, const std::string& Help) {
    if (Count >= FormMaxItems) return nullptr;
    auto i = std::make_unique<FORMITEMREC>();
    i->HotKey = HK;
    i->Label = Label.substr(0, 60);
    i->Help = Help.substr(0, 120);
    i->LabelX = LX;
    i->LabelY = LY;
    i->LabelSize = LS;
    i->FieldX = FX;
    i->FieldY = FY;
    i->FieldSize = FS;
    i->ItemType = Type;
    i->MaxSize = MS;
    i->Value = Var;
    Items[Count] = std::move(i);
    return Items[Count++].get();
}

void TAnsiMenuForm::ADDNONE(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                            uint8_t FY, uint8_t LS, const std::string& Help) {
    // Type 0 has no value, so FIELDWRITE draws nothing for it, and choosing it ends EXECUTE with
    // its hot key unless a Custom procedure is set.
    ADDITEM(0, HK, Label, LX, LY, FX, FY, LS, 0, 0, nullptr, Help);
}

void TAnsiMenuForm::ADDCLICK(char HK, uint8_t X, uint8_t Y, uint8_t Width) {
    // Type 1 is a mouse area: no label is drawn, hot keys and arrows pass over it, and a click
    // inside its width ends EXECUTE with HK.
    ADDITEM(1, HK, "", X, Y, X, Y, Width, 0, 0, nullptr, "");
}

// The text adders differ in the type number alone, which picks the behaviour later: 15 and 16 are
// drawn as asterisks, 8 offers to create a folder, and 17 is drawn with its colour codes in
// effect.
#define KELVOX_TEXT_ADDER(NAME, TYPE)                                                              \
    void TAnsiMenuForm::NAME(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, \
                             uint8_t FY, uint8_t LS, uint8_t FS, uint16_t MS, std::string* Var,     \
                             const std::string& Help) {                                            \
        ADDITEM(TYPE, HK, Label, LX, LY, FX, FY, LS, FS, MS, Var, Help);                           \
    }
KELVOX_TEXT_ADDER(ADDSTR, 2)
KELVOX_TEXT_ADDER(ADDPATH, 8)
KELVOX_TEXT_ADDER(ADDPASS, 15)
KELVOX_TEXT_ADDER(ADDMASK, 16)
KELVOX_TEXT_ADDER(ADDPIPE, 17)
KELVOX_TEXT_ADDER(ADDCAPS, 18)
#undef KELVOX_TEXT_ADDER

void TAnsiMenuForm::ADDBOL(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                           uint8_t FY, uint8_t LS, uint8_t FS, bool* Var, const std::string& Help) {
    ADDITEM(3, HK, Label, LX, LY, FX, FY, LS, FS, 3, Var, Help);
}

#define KELVOX_NUMBER_ADDER(NAME, TYPE, CTYPE)                                                     \
    void TAnsiMenuForm::NAME(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX, \
                             uint8_t FY, uint8_t LS, uint8_t FS, uint16_t MS, int32_t Low,          \
                             int32_t High, CTYPE* Var, const std::string& Help) {                  \
        if (FORMITEMREC* i = ADDITEM(TYPE, HK, Label, LX, LY, FX, FY, LS, FS, MS, Var, Help)) {    \
            i->MinNum = Low;                                                                       \
            i->MaxNum = High;                                                                      \
        }                                                                                          \
    }
KELVOX_NUMBER_ADDER(ADDBYTE, 4, uint8_t)
KELVOX_NUMBER_ADDER(ADDWORD, 5, uint16_t)
KELVOX_NUMBER_ADDER(ADDLONG, 6, int32_t)
#undef KELVOX_NUMBER_ADDER

void TAnsiMenuForm::ADDTOG(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                           uint8_t FY, uint8_t LS, uint8_t FS, int32_t Low, int32_t High,
                           const std::string& Options, uint8_t* Var, const std::string& Help) {
    FORMITEMREC* i = ADDITEM(7, HK, Label, LX, LY, FX, FY, LS, FS,
                             static_cast<uint16_t>(std::max(High, 0)), Var, Help);
    if (!i) return;
    i->MinNum = Low;
    i->MaxNum = High;
    i->Toggle = Options.substr(0, 100);
    // Pulls a stored value into range so that it has a word to show and a place in the cycle: with
    // Low 0 and High 1, a stored 7 becomes 0. This does not set Changed.
    if (*Var < Low || *Var > High) *Var = static_cast<uint8_t>(Low);
}

void TAnsiMenuForm::ADDCHAR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                            uint8_t FY, uint8_t LS, char* Var, const std::string& Help) {
    ADDITEM(9, HK, Label, LX, LY, FX, FY, LS, 1, 1, Var, Help);
}

void TAnsiMenuForm::ADDATTR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                            uint8_t FY, uint8_t LS, uint8_t* Var, const std::string& Help) {
    ADDITEM(10, HK, Label, LX, LY, FX, FY, LS, 8, 0, Var, Help);
}

void TAnsiMenuForm::ADDBAR(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                           uint8_t FY, uint8_t LS, RECPERCENT* Var, const std::string& Help) {
    ADDITEM(20, HK, Label, LX, LY, FX, FY, LS, 8, 0, Var, Help);
}

void TAnsiMenuForm::ADDFLAG2(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                             uint8_t FY, uint8_t LS, ACCESSFLAGTYPE* Var, AFDESCTYPE* Desc,
                             const std::string& Help) {
    if (FORMITEMREC* i = ADDITEM(11, HK, Label, LX, LY, FX, FY, LS, 26, 0, Var, Help)) i->Desc = Desc;
}

void TAnsiMenuForm::ADDBITS(char HK, const std::string& Label, uint8_t LX, uint8_t LY, uint8_t FX,
                            uint8_t FY, uint8_t LS, uint32_t Mask, uint32_t* Var,
                            const std::string& Help) {
    // The mask travels in MaxNum. A mask with the top bit set is negative there, and the cast back
    // to unsigned when drawing and toggling restores it.
    if (FORMITEMREC* i = ADDITEM(19, HK, Label, LX, LY, FX, FY, LS, 3, 0, Var, Help))
        i->MaxNum = static_cast<int32_t>(Mask);
}

// ---- Drawing --------------------------------------------------------------------

void TAnsiMenuForm::FIELDWRITE(uint16_t Index) {
    if (Index < 1 || Index > Count) return;
    FORMITEMREC& i = Item(Index);
    // A custom procedure takes the place of all built-in handling: it is called with 0 here to
    // draw, and with 1 from Choose when the item is picked.
    if (i.Custom) {
        i.Custom(0, i, Changed, i.CustomData);
        return;
    }
    if (!i.Value) return;
    const int w = i.FieldSize;
    std::string text;
    switch (i.ItemType) {
    case 2:
        text = STRPADR(As<std::string>(i), w, ' ');
        break;
    case 3:
        text = STRPADR(YesNo(As<bool>(i)), w, ' ');
        break;
    case 4:
        text = STRPADR(STRI2S(As<uint8_t>(i)), w, ' ');
        break;
    case 5:
        text = STRPADR(STRI2S(As<uint16_t>(i)), w, ' ');
        break;
    case 6:
        text = STRPADR(STRI2S(As<int32_t>(i)), w, ' ');
        break;
    case 7:
        // Words count from 1 while values start at MinNum. With MinNum 0 a value of 1 shows word
        // 2, and with MinNum 1 it shows word 1.
        text = STRPADR(OptionWord(i.Toggle, As<uint8_t>(i) - i.MinNum + 1), w, ' ');
        break;
    case 8:
    case 18:
        text = STRPADRD(As<std::string>(i), w, ' ');
        break;
    case 9:
        text = std::string(1, As<char>(i));
        break;
    case 10:
        // The sample is written in the edited colour itself, so this case returns before the
        // common write in DataAttr. The bar and colour-code cases return early for the same
        // reason.
        WriteAt(i.FieldX, i.FieldY, As<uint8_t>(i), " Sample ");
        return;
    case 11:
        text = DRAWACCESSFLAGS(As<ACCESSFLAGTYPE>(i));
        break;
    case 13:
        text = DateText(As<int32_t>(i), false);
        break;
    case 14:
        text = DateText(static_cast<int32_t>(As<uint32_t>(i)), true);
        break;
    case 15:
    case 16:
        // One asterisk for each character: the content stays hidden but its length can be seen.
        text = STRPADR(std::string(As<std::string>(i).size(), '*'), w, ' ');
        break;
    case 17:
        WRITEXYPIPE(i.FieldX, i.FieldY, 7, static_cast<int16_t>(w), As<std::string>(i));
        return;
    case 19:
        text = STRPADR(YesNo((As<uint32_t>(i) & static_cast<uint32_t>(i.MaxNum)) != 0), w, ' ');
        break;
    case 20: {
        const RECPERCENT& b = As<RECPERCENT>(i);
        // Shows three filled cells followed by three empty ones, each in its own colour, as a
        // small preview of the bar.
        WriteAt(i.FieldX, i.FieldY, b.HighAttr, std::string(3, b.HighChar));
        WriteAt(i.FieldX + 3, i.FieldY, b.LowAttr, std::string(3, b.LowChar));
        return;
    }
    case 21:
        text = STRPADR(ADDR2STR(As<RECECHOMAILADDR>(i), true), w, ' ');
        break;
    default:
        return;
    }
    WriteAt(i.FieldX, i.FieldY, DataAttr, text);
}

namespace {

// Writes the whole label first, padded so that the bar has the full LabelSize, then goes over one
// letter in the key colour. The first match counts: for "  Q Quit" with key Q that is the cell at
// LabelX + 2. HotKey must be a capital, because the letters are raised to capitals before the
// comparison.
void DrawLabel(const FORMITEMREC& I, uint8_t Attr, uint8_t KeyAttr) {
    if (I.ItemType == 1) return;
    const std::string label = STRPADR(I.Label, I.LabelSize, ' ');
    WriteAt(I.LabelX, I.LabelY, Attr, label);
    for (std::size_t n = 0; n < I.Label.size(); ++n)
        if (Upper(I.Label[n]) == I.HotKey) {
            WriteAt(I.LabelX + static_cast<int>(n), I.LabelY, KeyAttr, std::string(1, I.Label[n]));
            break;
        }
}

}  // namespace

void TAnsiMenuForm::BAROFF(uint16_t Index) {
    if (Index >= 1 && Index <= Count) DrawLabel(Item(Index), LoAttr, LoKeyAttr);
}

void TAnsiMenuForm::BARON(uint16_t Index) {
    if (Index < 1 || Index > Count) return;
    const FORMITEMREC& i = Item(Index);
    if (i.ItemType == 1) return;
    DrawLabel(i, HiAttr, HiKeyAttr);
    // This test comes before HelpProc, so a width of 0 turns off the caller's help procedure as
    // well as the help line.
    if (HelpWidth == 0) return;
    if (HelpProc)
        HelpProc(Title, i);
    else
        WRITEXYPIPE(HelpX, HelpY, HelpAttr, HelpWidth, i.Help);
}

// The old bar must go off while Current still names the old item. Asking for the current item or
// for one out of range does nothing, so callers need no check of their own.
void TAnsiMenuForm::Select(uint16_t Index) {
    if (Index == Current || Index < 1 || Index > Count) return;
    BAROFF(Current);
    Current = Index;
    BARON(Current);
}

// ---- Editing --------------------------------------------------------------------

void TAnsiMenuForm::EditPath(FORMITEMREC& I) {
    std::string& path = As<std::string>(I);
    const std::string before = path;
    path = Input->GETSTR(I.FieldX, I.FieldY, I.FieldSize, I.MaxSize, 1, path);
    // An empty path names no folder: nothing to add or to create.
    if (path.empty()) return;
    // The slash is added before the comparison, so a stored "files" that is confirmed unchanged
    // becomes "files/" and counts as a change.
    if (path.back() != '/') path += '/';
    Changed = Changed || path != before;
    if (DIREXISTS(path)) return;
    // Shows the path with its added slash before the question opens. The folder is created only
    // after a yes, and the second message appears only if that attempt fails.
    FIELDWRITE(Current);
    if (SHOWMSGBOX(1, "Create " + path + "?", false, -1) && !DIRCREATE(path))
        SHOWMSGBOX(0, "Unable to create", false, -1);
}

void TAnsiMenuForm::EDITOPTION() {
    if (Current < 1 || Current > Count) return;
    FORMITEMREC& i = Item(Current);
    if (!i.Value) return;
    TAnsiMenuInput& in = *Input;
    switch (i.ItemType) {
    case 2:
    case 16:
    case 17:
        As<std::string>(i) = in.GETSTR(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize, 1, As<std::string>(i));
        break;
    case 15:
    case 18:
        As<std::string>(i) = in.GETSTR(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize, 2, As<std::string>(i));
        break;
    case 8:
        EditPath(i);
        break;
    case 3:
        As<bool>(i) = !As<bool>(i);
        // Types that flip or step a value without Input must set Changed themselves, since the
        // line at the end of the method collects nothing but Input's own flag.
        Changed = true;
        break;
    case 4:
        As<uint8_t>(i) = static_cast<uint8_t>(
            in.GETNUM(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize, i.MinNum, i.MaxNum, As<uint8_t>(i)));
        break;
    case 5:
        As<uint16_t>(i) = static_cast<uint16_t>(
            in.GETNUM(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize, i.MinNum, i.MaxNum, As<uint16_t>(i)));
        break;
    case 6:
        As<int32_t>(i) =
            in.GETNUM(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize, i.MinNum, i.MaxNum, As<int32_t>(i));
        break;
    case 7: {
        uint8_t& v = As<uint8_t>(i);
        // Steps to the next word and wraps: with range 0 to 2, 1 gives 2, and 2 gives 0. The sum
        // is an int, so 255 + 1 compares as 256 and does not turn into 0 first.
        v = static_cast<uint8_t>(v + 1 > i.MaxNum ? i.MinNum : v + 1);
        Changed = true;
        break;
    }
    case 9:
        EDITCHARACTER(As<char>(i));
        break;
    case 10: {
        uint8_t& v = As<uint8_t>(i);
        const uint8_t picked = GETCOLORATTR(v);
        if (picked != v) Changed = true;
        v = picked;
        break;
    }
    case 11: {
        // Stands in when no descriptions were attached. Texts typed into it are gone once the flag
        // box closes, while the flags themselves are kept.
        AFDESCTYPE blank{};
        NEWEDITACCESSFLAGS(As<ACCESSFLAGTYPE>(i), i.Desc ? *i.Desc : blank);
        break;
    }
    case 13:
    case 14: {
        // Both date types share one editor; only the stored form differs, a Julian number for 13
        // and Unix time for 14.
        const bool unix = i.ItemType == 14;
        const int32_t old = unix ? static_cast<int32_t>(As<uint32_t>(i)) : As<int32_t>(i);
        const std::string t = in.GETSTR(i.FieldX, i.FieldY, 8, 8, 3, DateText(old, unix));
        const bool zero = t == "00/00/00";
        if (unix)
            As<uint32_t>(i) = zero ? 0 : DATESTR2UNIX(t);
        else
            As<int32_t>(i) = zero ? 0 : DATESTR2JULIAN(t);
        break;
    }
    case 19:
        // Flips the mask's bits and leaves the others: with mask 4 a value of 5 becomes 1 and the
        // field turns from Yes to No.
        As<uint32_t>(i) ^= static_cast<uint32_t>(i.MaxNum);
        Changed = true;
        break;
    case 20:
        EDITPERCENTBAR(As<RECPERCENT>(i));
        break;
    case 21: {
        // Input is shared by the fields of the form, so the setting is saved and put back around
        // this one edit. A MaxSize of 0 means a limit of 23 characters here.
        const bool keep = in.ClearOnBack;
        in.ClearOnBack = false;
        RECECHOMAILADDR& a = As<RECECHOMAILADDR>(i);
        const std::string t = in.GETSTR(i.FieldX, i.FieldY, i.FieldSize, i.MaxSize ? i.MaxSize : 23, 1,
                                        ADDR2STR(a, true));
        in.ClearOnBack = keep;
        if (!STR2ADDR(t, a)) SHOWMSGBOX(0, "Invalid address", false, -1);
        break;
    }
    default:
        break;
    }
    FIELDWRITE(Current);
    // The flag is only ever raised here, so a later edit that changes nothing cannot hide an
    // earlier one that did.
    Changed = Changed || in.Changed;
}

// Returns true when EXECUTE has to end with Result. Custom is tested first, so a type 0 item with
// a procedure keeps the form running. EDITOPTION works on Current, not on Index, so the caller
// must have selected the item beforehand.
bool TAnsiMenuForm::Choose(uint16_t Index, char& Result) {
    FORMITEMREC& i = Item(Index);
    if (i.Custom) {
        i.Custom(1, i, Changed, i.CustomData);
        return false;
    }
    if (i.ItemType == 0) {
        Result = i.HotKey;
        return true;
    }
    EDITOPTION();
    return false;
}

char TAnsiMenuForm::EXECUTE(bool Redraw) {
    ui::ArrowKeys arrows;
    // Cleared on each run because the caller needs them to read the result: 'I' may be a hot key
    // or the Page Up code, and only WasExtExit tells them apart.
    WasExtExit = ExitedUp = ExitedDown = false;
    Input->Attr = EditAttr;
    Input->PadAttr = EditPadAttr;
    // Current survives from the last run, so a form that is run again starts on the item it was
    // left on. This repairs a number that no longer fits.
    if (Current < 1 || Current > Count) Current = 1;
    if (Redraw)
        for (uint16_t n = 1; n <= Count; ++n) {
            BAROFF(n);
            FIELDWRITE(n);
        }
    BARON(Current);
    // Escape is also what comes back from an empty form and on shutdown, so a caller that must
    // tell these cases apart has to check ShuttingDown itself.
    char result = KeyEscape;
    auto isTarget = [&](uint16_t n) { return Item(n).ItemType != 1; };
    while (!ui::ShuttingDown() && Count > 0) {
        Changed = Changed || Input->Changed;
        if (TBBSIO* io = ui::SessionIO()) io->BUFFLUSH();
        bool ext;
        uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        const FORMITEMREC& cur = Item(Current);
        if (!ext) {
            // Typed letters are compared as capitals, so HotKey and HiddenKeys must hold capitals
            // to be found.
            k = static_cast<uint8_t>(Upper(static_cast<char>(k)));
            if (k == KeyEnter) {
                if (Choose(Current, result)) break;
                continue;
            }
            if (k == KeyEscape && EscExits) break;
            // Escape is ruled by EscExits alone, even when HiddenKeys contains it, as it does for
            // the pages of TAnsiPageForm. Enter was handled above, so listing it in HiddenKeys has
            // no effect.
            if (k != KeyEscape && HiddenKeys.find(static_cast<char>(k)) != std::string::npos) {
                result = static_cast<char>(k);
                break;
            }
            bool done = false;
            for (uint16_t n = 1; n <= Count && !done; ++n) {
                if (Item(n).HotKey != static_cast<char>(k) || !isTarget(n)) continue;
                // Selecting first moves the bar and makes the item Current, which Choose relies on
                // when it goes on to edit.
                Select(n);
                done = Choose(n, result);
            }
            if (done) break;
            continue;
        }
        // Exit keys are tested before the arrow handling below, so an arrow listed in ExtExitKeys
        // leaves the form and no longer moves the bar.
        if (k != ExtMouse && ExtExitKeys.find(static_cast<char>(k)) != std::string::npos) {
            WasExtExit = true;
            result = static_cast<char>(k);
            break;
        }
        bool done = false;
        switch (k) {
        case ExtMouse: {
            const TBBSIO* io = ui::SessionIO();
            for (uint16_t n = 1; n <= Count && !done; ++n) {
                const FORMITEMREC& i = Item(n);
                // The area covers LabelSize cells from LabelX: with LabelX 5 and size 10, columns
                // 5 to 14. A click area answers at once; another item is selected by the first
                // click and chosen by a click when it is already current.
                if (i.LabelY != io->MouseY || io->MouseX < i.LabelX ||
                    io->MouseX > i.LabelX + i.LabelSize - 1)
                    continue;
                if (i.ItemType == 1) {
                    result = i.HotKey;
                    done = true;
                } else if (n == Current) {
                    done = Choose(n, result);
                } else {
                    Select(n);
                }
            }
            break;
        }
        case ExtUp: {
            uint16_t best = 0;
            // Looks for the closest row above in the same field column. Without one, the bar goes
            // to the previous item in the order of adding, unless it stands on item 1 and
            // ExitOnFirstUp hands control back.
            for (uint16_t n = 1; n <= Count; ++n)
                if (isTarget(n) && Item(n).FieldX == cur.FieldX && Item(n).FieldY < cur.FieldY &&
                    (!best || Item(n).FieldY > Item(best).FieldY))
                    best = n;
            if (!best && Current == 1 && ExitOnFirstUp) {
                ExitedUp = true;
                result = Exit255;
                done = true;
            } else if (!best) {
                for (uint16_t n = Current - 1; n >= 1 && !best; --n)
                    if (isTarget(n)) best = n;
            }
            if (best) Select(best);
            break;
        }
        case ExtDown: {
            uint16_t best = 0;
            // Takes the first match in the order of adding and does not compare distances as Up
            // does, so items in one column must be added from top to bottom.
            for (uint16_t n = 1; n <= Count && !best; ++n)
                if (isTarget(n) && Item(n).FieldX == cur.FieldX && Item(n).FieldY > cur.FieldY) best = n;
            if (!best && Current < Count && isTarget(static_cast<uint16_t>(Current + 1)))
                best = static_cast<uint16_t>(Current + 1);
            if (best) {
                Select(best);
            } else if (ExitOnLastDown) {
                ExitedDown = true;
                result = Exit255;
                done = true;
            }
            break;
        }
        case ExtLeft:
        case ExtRight: {
            uint16_t best = 0;
            // Picks the nearest label on the same screen row. From column 5 with labels at 20 and
            // 40, Right goes to 20. Items on other rows are not considered, so without a neighbour
            // the bar stays.
            for (uint16_t n = 1; n <= Count; ++n) {
                const FORMITEMREC& i = Item(n);
                if (!isTarget(n) || i.LabelY != cur.LabelY) continue;
                if (k == ExtLeft && i.LabelX < cur.LabelX && (!best || i.LabelX > Item(best).LabelX))
                    best = n;
                if (k == ExtRight && i.LabelX > cur.LabelX && i.LabelX < 80 &&
                    (!best || i.LabelX < Item(best).LabelX))
                    best = n;
            }
            if (best) Select(best);
            break;
        }
        default:
            break;
        }
        if (done) break;
    }
    // Leaves no bar behind on a form that is no longer active; the next run lights Current again
    // even without a redraw.
    if (Count > 0) BAROFF(Current);
    if (TBBSIO* io = ui::SessionIO()) io->BUFFLUSH();
    return result;
}

// ---- Dialogs --------------------------------------------------------------------

void TAnsiMenuForm::EDITCHARACTER(char& Ch) {
    TAnsiMenuBox box;
    box.OPEN(25, 8, 55, 11);
    WriteAt(27, 9, 112, STRPADR("Enter by key", 22, ' ') + "\xB3");
    WriteAt(27, 10, 112, STRPADR("Enter by ASCII number", 22, ' ') + "\xB3");
    TAnsiMenuInput& in = *Input;
    // Input belongs to the whole form. Its exit keys are saved here and put back at the end,
    // otherwise later edits in other fields would also stop on Up and Down.
    const std::string keys = in.ExitKeys, extKeys = in.ExtExitKeys;
    in.ExitKeys = "\r\x1b";
    in.ExtExitKeys = std::string(1, static_cast<char>(ExtUp)) + static_cast<char>(ExtDown);
    bool byKey = true;
    char ch = Ch;
    // Codes 0 and 255 cannot be stored through this box; either one becomes a question mark.
    auto fix = [](char C) { return C == 0 || C == Exit255 ? '?' : C; };
    while (!ui::ShuttingDown()) {
        if (byKey) {
            WriteAt(51, 10, 113, STRPADR(STRI2S(static_cast<uint8_t>(ch)), 3, ' '));
            ch = fix(in.GETCHAR(51, 9, ch));
        } else {
            WriteAt(51, 9, 113, std::string(1, ch));
            const std::string t = in.GETSTR(51, 10, 3, 3, 1, STRI2S(static_cast<uint8_t>(ch)));
            // Larger numbers wrap into one byte: typing 321 gives 65, the letter A.
            ch = fix(static_cast<char>(static_cast<uint8_t>(STRS2I(t) % 256)));
        }
        // Up and Down swap between the two ways of entry and carry ch along, so a character typed
        // above appears as its number below. Another exit code closes the box.
        const char code = in.ExitCode;
        if (code == static_cast<char>(ExtUp) || code == static_cast<char>(ExtDown))
            byKey = !byKey;
        else
            break;
    }
    in.ExitKeys = keys;
    in.ExtExitKeys = extKeys;
    // The change is reported through Input because EDITOPTION looks there after the call. The
    // comparison has to come before Ch is overwritten.
    in.Changed = in.Changed || ch != Ch;
    Ch = ch;
    box.CLOSE();
}

uint8_t TAnsiMenuForm::GETCOLORATTR(uint8_t Attr) { return PICKATTRIBUTE(Attr, -1, 16, 4, 51, false); }

// Edits Flags and Descriptions in place: each toggle takes effect at once, and Escape closes the
// box without undoing anything. Flags are numbered 1 to 26 for A to Z throughout.
void TAnsiMenuForm::NEWEDITACCESSFLAGS(ACCESSFLAGTYPE& Flags, AFDESCTYPE& Descriptions) {
    TAnsiMenuBox box;
    const std::string header = "Flags: A-Z or SPACE/Toggle, ENTER/Edit Description, ESCAPE/Quit";
    SETTHEMEBOX(&box, nullptr, nullptr, &header, nullptr, -1);
    box.Shadow = false;
    box.OPEN(1, 4, 79, 22);
    WriteAt(24, 6, CFGTHEMETEXTLO, "Active:");
    const std::string heading = "\xDA Flags Description " + std::string(14, '\xC4') + "\xBF";
    WriteAt(4, 8, CFGTHEMETEXTLO, heading);
    WriteAt(42, 8, CFGTHEMETEXTLO, heading);
    // Lays the 26 flags out in two columns of 13 rows: flag 13 lands at column 5, row 21, and flag
    // 14 at column 43, row 9.
    auto place = [](int F, int& X, int& Y) {
        X = F <= 13 ? 5 : 43;
        Y = 9 + (F - 1) % 13;
    };
    // Flag F is bit F, so A is bit 1 and bit 0 is not used by this box.
    auto isOn = [&](int F) { return (Flags >> F & 1u) != 0; };
    auto draw = [&](int F, bool Selected) {
        int x, y;
        place(F, x, y);
        const std::string d = Descriptions[F - 1].str();
        const std::string row = std::string(" ") + static_cast<char>('@' + F) + " " +
                                (isOn(F) ? "ON " : "OFF") + " " +
                                STRPADR(STRSTRIPL(d, ' ').empty() ? "None" : d, 26, ' ');
        WriteAt(x, y, Selected ? CFGTHEMEOKATTR : isOn(F) ? CFGTHEMETEXTHI : CFGTHEMETEXTLO, row);
    };
    for (int f = 1; f <= 26; ++f) draw(f, f == 1);
    int sel = 1;
    ui::ArrowKeys arrows;
    while (!ui::ShuttingDown()) {
        WriteAt(32, 6, CFGTHEMEFORMDATA, DRAWACCESSFLAGS(Flags));
        if (TBBSIO* io = ui::SessionIO()) io->BUFFLUSH();
        bool ext;
        uint8_t k = ui::ReadKey(ext);
        if (ui::ShuttingDown()) break;
        int to = sel;
        if (!ext) {
            k = static_cast<uint8_t>(Upper(static_cast<char>(k)));
            if (k == KeyEscape) break;
            if (k >= 'A' && k <= 'Z') to = k - '@';
            if (k == KeySpace || (k >= 'A' && k <= 'Z')) {
                // The old row must be redrawn without the bar before sel moves. A letter both
                // jumps and toggles: C makes to 3, flips bit 3 and leaves the bar there; the space
                // bar toggles where the bar stands.
                if (to != sel) draw(sel, false);
                sel = to;
                Flags ^= 1u << sel;
                Changed = true;
                draw(sel, true);
            } else if (k == KeyEnter) {
                int x, y;
                place(sel, x, y);
                // The offset of 7 skips the blank, the letter, a blank, the three cells of ON or
                // OFF and one more blank, so typing starts exactly on the description text.
                Descriptions[sel - 1] = Input->GETSTR(static_cast<uint16_t>(x + 7), static_cast<uint16_t>(y),
                                                      25, 25, 1, Descriptions[sel - 1].str());
                Changed = Changed || Input->Changed;
                draw(sel, true);
            }
            continue;
        }
        if (k == ExtUp && sel > 1) to = sel - 1;
        if (k == ExtDown && sel < 26) to = sel + 1;
        // Thirteen flags make a column, so Left and Right keep the row: 20 goes to 7 and back. In
        // the outer column the key does nothing.
        if (k == ExtLeft && sel > 13) to = sel - 13;
        if (k == ExtRight && sel <= 13) to = sel + 13;
        if (to != sel) {
            draw(sel, false);
            sel = to;
            draw(sel, true);
        }
    }
    box.CLOSE();
}

void TAnsiMenuForm::EDITPERCENTBAR(RECPERCENT& Bar) {
    TAnsiMenuBox box;
    box.OPEN(7, 5, 73, 13);
    VERTICALLINE(23, 7, 11);
    VERTICALLINE(61, 8, 11);
    TAnsiMenuForm form;
    // Bar.Active is a number but the Yes/No field needs a bool, so a copy is edited. The other
    // fields are bound to Bar directly and change it at once.
    bool active = Bar.Active != 0;
    form.ADDBOL('T', " Active", 15, 7, 25, 7, 7, 3, &active, "");
    form.ADDTOG('F', " Bar Format", 11, 8, 25, 8, 11, 10, 0, 1, "Horizontal Vertical", &Bar.Format, "");
    form.ADDCHAR('B', " BG Character", 9, 9, 25, 9, 13, &Bar.LowChar, "");
    form.ADDATTR('G', " BG Color", 13, 10, 25, 10, 9, &Bar.LowAttr, "");
    form.ADDBYTE('X', " Start X", 14, 11, 25, 11, 8, 2, 2, 1, 80, &Bar.X, "");
    form.ADDBYTE('A', " Bar Length", 49, 8, 63, 8, 11, 2, 2, 1, 50, &Bar.Size, "");
    form.ADDCHAR('C', " FG Character", 47, 9, 63, 9, 13, &Bar.HighChar, "");
    form.ADDATTR('O', " FG Color", 51, 10, 63, 10, 9, &Bar.HighAttr, "");
    form.ADDBYTE('Y', " Start Y", 52, 11, 63, 11, 8, 2, 2, 1, 50, &Bar.Y, "");
    form.HelpWidth = 0;
    bool redraw = true;
    while (!ui::ShuttingDown()) {
        const char k = form.EXECUTE(redraw);
        redraw = false;
        // Copied back before the Escape test, otherwise a change to Active made just before
        // leaving would be lost.
        Bar.Active = active ? 1 : 0;
        if (k == static_cast<char>(KeyEscape)) break;
    }
    // The inner form keeps its own flag, which has to be handed on for the outer form to know
    // about the edits.
    Changed = Changed || form.Changed;
    box.CLOSE();
}

// ---- TAnsiPageForm ---------------------------------------------------------------

TAnsiPageForm::TAnsiPageForm(const std::string& ATitle) : Title(ATitle.substr(0, 60)) {}

TAnsiPageForm::~TAnsiPageForm() = default;

// Starts a new page, and later adds go to it. ExtraKeys and ExtraExtKeys are copied now, so they
// must be set before this call. At the page limit nothing is created, and further items land on
// the last page.
void TAnsiPageForm::CREATEPAGE(const std::string& Name) {
    if (PageCount >= PageFormMaxPages) return;
    auto page = std::make_unique<TAnsiMenuForm>();
    // These are the codes for Home, Page Up, Left, Right, End and Page Down. They end the page's
    // run so that EXECUTE can turn pages; Up and Down stay with the page.
    page->ExtExitKeys = ExtraExtKeys + "GIKMOQ";
    page->HiddenKeys = ExtraKeys + "\t\x1b";
    page->ExitOnFirstUp = page->ExitOnLastDown = true;
    SETTHEMEBOX(nullptr, page.get(), nullptr, &HelpTitle, nullptr, -1);
    Pages[PageCount] = std::move(page);
    PageNames[PageCount] = Name;
    ++PageCount;
    LongestName = static_cast<uint8_t>(std::max<std::size_t>(LongestName, Name.size()));
}

void TAnsiPageForm::ADD(uint8_t Type, const std::string& Label, uint8_t FieldWidth,
                        uint16_t MaxLength, void* Var, const std::string& Help) {
    if (PageCount == 0) return;
    TAnsiMenuForm& page = *Pages[PageCount - 1];
    if (page.Count >= FormMaxItems) return;
    // Item n of a page sits on row TopRow + n, which DrawPage relies on when it matches rows to
    // items.
    const auto row = static_cast<uint8_t>(page.Count + TopRow + 1);
    // The field starts two cells past the label, leaving room for the vertical line and a blank:
    // with LabelX 5 and LabelWidth 20 the line is in column 25 and the field in 27. The hot key
    // stays open until ASSIGNKEYS runs.
    page.ADDITEM(Type, FormNoKey, " " + Label, LabelX, row,
                 static_cast<uint8_t>(LabelX + LabelWidth + 2), row, LabelWidth, FieldWidth, MaxLength,
                 Var, Help.empty() ? Label : Help);
    // Kept over all pages, so one box height fits the longest page.
    BottomRow = std::max(BottomRow, row);
    WidestField = std::max(WidestField, FieldWidth);
}

namespace {

FORMITEMREC* LastItem(TAnsiPageForm& P) {
    if (P.PageCount == 0) return nullptr;
    TAnsiMenuForm& f = *P.Pages[P.PageCount - 1];
    return f.Count ? &f.Item(f.Count) : nullptr;
}

}  // namespace

void TAnsiPageForm::ADDBOL(const std::string& Label, bool* Var, const std::string& Help) {
    ADD(3, Label, 3, 3, Var, Help);
}

void TAnsiPageForm::ADDINT(uint8_t Type, const std::string& Label, int32_t Low, int32_t High,
                           void* Var, const std::string& Help) {
    // The field is as wide as the upper limit when written out: a High of 255 gives 3 cells.
    const auto digits = static_cast<uint8_t>(STRI2S(High).size());
    const uint16_t before = PageCount ? Pages[PageCount - 1]->Count : 0;
    ADD(Type, Label, digits, digits, Var, Help);
    FORMITEMREC* i = LastItem(*this);
    // If ADD dropped the item because the page was full, the last item is an older one, and
    // writing the range into it would spoil that field. The unchanged count reveals this; the
    // other adders here use the same test.
    if (!i || Pages[PageCount - 1]->Count == before) return;
    i->MinNum = Low;
    i->MaxNum = High;
}

void TAnsiPageForm::ADDTOG(const std::string& Label, int32_t Low, int32_t High,
                           const std::string& Options, uint8_t* Var, const std::string& Help) {
    if (*Var < Low || *Var > High) *Var = static_cast<uint8_t>(Low);
    std::size_t widest = 0;
    // The field gets the width of the longest option, so "Horizontal Vertical" gives 10. The list
    // ends at the first number that yields no word.
    for (int n = 1; !OptionWord(Options, n).empty(); ++n) widest = std::max(widest, OptionWord(Options, n).size());
    const uint16_t before = PageCount ? Pages[PageCount - 1]->Count : 0;
    ADD(7, Label, static_cast<uint8_t>(widest), static_cast<uint16_t>(std::max(High, 0)), Var, Help);
    FORMITEMREC* i = LastItem(*this);
    if (!i || Pages[PageCount - 1]->Count == before) return;
    i->MinNum = Low;
    i->MaxNum = High;
    i->Toggle = Options.substr(0, 100);
}

void TAnsiPageForm::ADDNONE(const std::string& Label, uint16_t CallerValue, TFORMCUSTOMPROC Proc,
                            void* Data, const std::string& Help) {
    const uint16_t before = PageCount ? Pages[PageCount - 1]->Count : 0;
    ADD(0, Label, 0, 0, nullptr, Help);
    FORMITEMREC* i = LastItem(*this);
    if (!i || Pages[PageCount - 1]->Count == before) return;
    i->CallerValue = CallerValue;
    // With a procedure the item is handled inside the page. Without one, choosing it ends the
    // page's run and its hot key reaches OnKey.
    i->Custom = Proc;
    i->CustomData = Data;
}

void TAnsiPageForm::ADDBITS(const std::string& Label, uint32_t Mask, uint32_t* Var,
                            const std::string& Help) {
    const uint16_t before = PageCount ? Pages[PageCount - 1]->Count : 0;
    ADD(19, Label, 3, 3, Var, Help);
    FORMITEMREC* i = LastItem(*this);
    if (i && Pages[PageCount - 1]->Count != before) i->MaxNum = static_cast<int32_t>(Mask);
}

void TAnsiPageForm::ADDFLAG(const std::string& Label, ACCESSFLAGTYPE* Var, AFDESCTYPE* Desc,
                            const std::string& Help) {
    const uint16_t before = PageCount ? Pages[PageCount - 1]->Count : 0;
    ADD(11, Label, 26, 26, Var, Help);
    FORMITEMREC* i = LastItem(*this);
    if (i && Pages[PageCount - 1]->Count != before) i->Desc = Desc;
}

void TAnsiPageForm::ADDADDR(const std::string& Label, RECECHOMAILADDR* Var, const std::string& Help) {
    ADD(21, Label, 23, 23, Var, Help);
}

// Hands out letters from rare to common, each to the first item without a key whose label contains
// it. For "Exit" and "Text", X goes to Exit and T then goes to Text. An item whose letters are all
// taken keeps FormNoKey and is reached by arrows or mouse.
void TAnsiPageForm::ASSIGNKEYS(TAnsiMenuForm& Page) {
    for (const char letter : std::string("ZQXJKVBPYGFWMUCLDRHSNIOATE"))
        for (uint16_t n = 1; n <= Page.Count; ++n) {
            FORMITEMREC& i = Page.Item(n);
            if (i.HotKey != FormNoKey || STRUPPER(i.Label).find(letter) == std::string::npos) continue;
            i.HotKey = letter;
            break;
        }
}

bool TAnsiPageForm::CHANGED() const {
    for (int p = 0; p < PageCount; ++p)
        if (Pages[p]->Changed) return true;
    return false;
}

void TAnsiPageForm::DrawPage() {
    // The page now on screen, or null on the first draw. Its field sizes tell how much has to be
    // wiped.
    const TAnsiMenuForm* before = Shown ? Pages[Shown - 1].get() : nullptr;
    for (int r = 1; r <= BottomRow - TopRow; ++r) {
        std::string blanks = std::string(LabelWidth, ' ') + "\xB3";
        // A row the old page did not use is cleared up to the frame; a used row is cleared just
        // past its field. With LabelX 5, LabelWidth 20 and BoxX2 79 the full width is 53 cells,
        // columns 26 to 78.
        if (!before || r > before->Count)
            blanks += std::string(static_cast<std::size_t>(std::max(BoxX2 - LabelX - LabelWidth - 1, 0)), ' ');
        else
            blanks += std::string(static_cast<std::size_t>(before->Items[r - 1]->FieldSize + 1), ' ');
        WriteAt(LabelX, TopRow + r, CFGTHEMETEXTLO, blanks);
    }
    if (PageCount > 1) {
        for (int p = 1; p <= PageCount; ++p) {
            // Written after the wipe, which may have run over this list. The current page stands
            // out by capitals as well as by colour.
            const std::string name = STRI2S(p) + ":" + PageNames[p - 1];
            WriteAt(BoxX2 - (LongestName + 3), TopRow + p, p == CurrentPage ? CFGTHEMETEXTHI : CFGTHEMETEXTLO,
                    p == CurrentPage ? STRUPPER(name) : name);
        }
        WriteAt(BoxX2 - 12, BottomRow, CFGTHEMETEXTLO,
                "Page " + STRI2S(CurrentPage) + " of " + STRI2S(PageCount));
    }
    Shown = CurrentPage;
}

// Runs the pages until Escape or shutdown. Pages and items must be added beforehand, because the
// hot keys and the box height are settled once at the start.
void TAnsiPageForm::EXECUTE() {
    if (PageCount == 0) return;
    // The page list and the counter below it need their rows even when the
    // pages hold fewer items.
    if (PageCount > 1) BottomRow = std::max<uint8_t>(BottomRow, static_cast<uint8_t>(TopRow + PageCount + 1));
    // Page numbers become hidden keys of every page, so typing one ends the page's run and comes
    // back here as a jump.
    std::string digits;
    for (int p = 1; p <= PageCount; ++p) digits += static_cast<char>('0' + p);
    for (int p = 0; p < PageCount; ++p) {
        ASSIGNKEYS(*Pages[p]);
        Pages[p]->HiddenKeys += digits;
    }
    CurrentPage = 1;
    // Forgets the page of an earlier run, so the first DrawPage clears the full width of the new
    // box.
    Shown = 0;
    bool redraw = true;
    TAnsiMenuBox box;
    SETTHEMEBOX(&box, nullptr, nullptr, &Title, nullptr, -1);
    box.OPEN(BoxX1, TopRow, BoxX2, static_cast<int16_t>(BottomRow + 1));
    VERTICALLINE(static_cast<uint8_t>(LabelX + LabelWidth), static_cast<uint8_t>(TopRow + 1), BottomRow);
    while (!ui::ShuttingDown()) {
        // The caller's own text goes over each page drawn: a page clears the
        // rows it does not use.
        if (redraw) {
            DrawPage();
            if (OnDraw) OnDraw(OnDrawData);
        }
        TAnsiMenuForm& page = *Pages[CurrentPage - 1];
        // The page draws its labels and fields after DrawPage has cleared the rows; the other
        // order would wipe them.
        char k = page.EXECUTE(redraw);
        redraw = false;
        if (ui::ShuttingDown()) break;
        // Moving past the first or last item is treated as Page Up or Page Down, so the arrows
        // lead from one page to the next.
        if (page.ExitedUp) k = static_cast<char>(ExtPgUp);
        if (page.ExitedDown) k = static_cast<char>(ExtPgDn);
        // Separates codes from letters: 'G' with ext set is Home, without it a hot key that
        // belongs to OnKey.
        const bool ext = page.WasExtExit || page.ExitedUp || page.ExitedDown;
        const uint8_t before = CurrentPage;
        const auto key = static_cast<uint8_t>(k);
        if (!ext && key == KeyTab) {
            // Tab goes round: on page 3 of 3, 3 % 3 + 1 gives 1. The paging keys below stop at the
            // first and last page instead.
            CurrentPage = static_cast<uint8_t>(CurrentPage % PageCount + 1);
        } else if (!ext && key == KeyEscape) {
            break;
        } else if (!ext && key >= '1' && key <= '9' && key - '0' <= PageCount) {
            CurrentPage = static_cast<uint8_t>(key - '0');
        } else if (ext && key == ExtHome) {
            CurrentPage = 1;
        } else if (ext && (key == ExtPgUp || key == ExtLeft)) {
            if (CurrentPage > 1) --CurrentPage;
        } else if (ext && (key == ExtRight || key == ExtPgDn)) {
            if (CurrentPage < PageCount) ++CurrentPage;
        } else if (ext && key == ExtEnd) {
            CurrentPage = PageCount;
        } else if (OnKey) {
            // Gets the keys not used for paging: those from ExtraKeys and ExtraExtKeys, and hot
            // keys of items without a procedure.
            OnKey(k, redraw, page.Changed, OnKeyData);
        }
        // Compares with the page at the start of the pass, so Page Up on page 1 or the current
        // page's own number causes no redraw.
        if (CurrentPage != before) redraw = true;
    }
    box.CLOSE();
}
