/*
 * Applies a numbered colour scheme to whichever screen objects the caller passes, and keeps the
 * four shared colours that go with it. SETTHEMEBOX sets those globals through SetEditorColours and
 * then colours the box, list, form and input through the helpers. VERTICALLINE and DRAWSTATUS read
 * the globals when they draw, so they follow the scheme applied last.
 */
#include "ui/BBS_Ansi_Schemes.h"

#include "data/BBS_DATABASE.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_MenuInput.h"
#include "ui/BBS_Ansi_Session.h"

// These starting values equal scheme 0, so drawing before the first SETTHEMEBOX call matches that
// scheme.
uint8_t CFGTHEMETEXTHI = 127;
uint8_t CFGTHEMETEXTLO = 112;
uint8_t CFGTHEMEFORMDATA = 113;
uint8_t CFGTHEMEOKATTR = 31;

namespace {

// OK is an int so that -1 can mean "leave CFGTHEMEOKATTR as it is".
void SetEditorColours(uint8_t Hi, uint8_t Lo, uint8_t Data, int OK) {
    CFGTHEMETEXTHI = Hi;
    CFGTHEMETEXTLO = Lo;
    CFGTHEMEFORMDATA = Data;
    if (OK >= 0) CFGTHEMEOKATTR = static_cast<uint8_t>(OK);
}

void SetFrame(TAnsiMenuBox& Box, uint8_t Frame, uint8_t A1, uint8_t A2, uint8_t A3, uint8_t A4) {
    Box.Frame = Frame;
    Box.Attr1 = A1;
    Box.Attr2 = A2;
    Box.Attr3 = A3;
    Box.Attr4 = A4;
}

// The list's further colours and its scroll bar.
void SetList(TAnsiListBox& List, uint8_t Row, uint8_t Tag, uint8_t Search, uint8_t Close,
             uint8_t BarLow, uint8_t BarHigh) {
    List.LoAttr = Row;
    List.TagAttr = Tag;
    List.SearchAttr = Search;
    List.CloseAttr = Close;
    List.Bar.LowAttr = BarLow;
    List.Bar.HighAttr = BarHigh;
    List.Bar.HighChar = static_cast<char>(0xDB);
}

void SetForm(TAnsiMenuForm& Form, uint8_t Label, uint8_t Key, uint8_t High, uint8_t HighKey,
             uint8_t Data) {
    Form.LoAttr = Label;
    Form.LoKeyAttr = Key;
    Form.HiAttr = High;
    Form.HiKeyAttr = HighKey;
    Form.DataAttr = Data;
}

}  // namespace

// Null pointers are skipped, but a List must have its Box, which schemes 1 to 4 dereference.
// Scheme 0 sets only the globals, and an unknown number changes no colours, though header, title
// and help line are still set.
void SETTHEMEBOX(TAnsiMenuBox* Box, TAnsiMenuForm* Form, TAnsiListBox* List,
                 const std::string* Header, TAnsiMenuInput* Input, int16_t Theme) {
    if (Theme == -1) Theme = BBSCFG.ConfigTheme;
    if (Header && Box) Box->Header = " " + *Header + " ";
    if (Header && Form) Form->Title = Header->substr(0, 40);
    if (Form) Form->HelpProc = DRAWSTATUS;
    switch (Theme) {
    case 0:
        SetEditorColours(127, 112, 113, 31);
        break;
    case 1:
        SetEditorColours(11, 3, 11, 30);
        if (Box) {
            SetFrame(*Box, 4, 9, 9, 9, 9);
            Box->ShadowAttr = 8;
        }
        if (List) {
            SetList(*List, 11, 14, 11, 12, 1, 9);
            SetFrame(*List->Box, 4, 9, 9, 9, 9);
        }
        if (Form) SetForm(*Form, 3, 11, 31, 30, 11);
        break;
    case 2:
    case 3: {
        const uint8_t bg = Theme == 2 ? 5 : 1, fg = Theme == 2 ? 13 : 15;
        // An attribute is background times 16 plus foreground: scheme 2 gives a = 93 and e = 95,
        // while scheme 3 gives 31 for both.
        const uint8_t a = static_cast<uint8_t>(bg * 16 + fg), e = static_cast<uint8_t>(bg * 16 + 15);
        SetEditorColours(7, 8, 15, a);
        if (Box) {
            SetFrame(*Box, 2, 8, 8, 8, 8);
            Box->HeaderAttr = a;
            Box->Shadow = false;
        }
        if (List) {
            SetList(*List, 7, fg, fg, fg, 8, 8);
            List->HiAttr = a;
            SetFrame(*List->Box, 2, 8, 8, 8, 8);
        }
        if (Form) {
            SetForm(*Form, 7, 15, a, e, 15);
            Form->EditAttr = e;
            Form->EditPadAttr = a;
        }
        if (Input) {
            Input->Attr = e;
            Input->PadAttr = a;
        }
        break;
    }
    case 4:
        // Turbo_Vision keeps the confirm colour of the scheme before it.
        SetEditorColours(127, 112, 113, -1);
        if (Box) {
            SetFrame(*Box, 1, 112, 112, 112, 112);
            Box->ShadowAttr = 8;
            Box->HeaderAttr = 116;
        }
        if (List) {
            SetList(*List, 48, 62, 116, 116, 19, 19);
            SetFrame(*List->Box, 1, 9, 112, 112, 112);
        }
        // CFGTHEMEFORMDATA is already 113 here because SetEditorColours ran first.
        if (Form) SetForm(*Form, 112, 116, 31, 30, CFGTHEMEFORMDATA);
        break;
    default:
        break;
    }
}

void VERTICALLINE(uint8_t X, uint8_t Y1, uint8_t Y2) {
    // Both end rows are drawn, and Y2 above Y1 on screen draws nothing. The int counter matters: a
    // uint8_t would wrap at 255 and never pass a Y2 of 255.
    for (int y = Y1; y <= Y2; ++y) ui::WriteAt(X, y, CFGTHEMETEXTLO, "\xB3");
}

// Matches TFORMHELPPROC so that SETTHEMEBOX can install it as a form's HelpProc; the title is not
// used.
void DRAWSTATUS(const std::string&, const FORMITEMREC& Item) {
    TBBSIO* io = ui::SessionIO();
    if (!io) return;
    // The bottom row, one column short of the edge so the terminal never
    // scrolls.
    WRITEXYPIPE(1, io->ScreenRows, CFGTHEMETEXTLO, static_cast<int16_t>(io->ScreenCols - 1),
                " " + Item.Help);
}
