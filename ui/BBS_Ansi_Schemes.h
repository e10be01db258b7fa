#pragma once
// The configuration editor's colour schemes, which the configuration editor
// and the widgets of this library's own dialogs share (config/BBS_CFG_MAIN
// offers them under its name; they live here because ui/ builds below
// config/).
//
// Schemes: 0 3D_ANSI, 1 Shareware_BBS, 2 Mono_Pink, 3 Mono_Blue,
// 4 Turbo_Vision; -1 is the one chosen in the system configuration.

#include <cstdint>
#include <string>

class TAnsiMenuBox;
class TAnsiMenuForm;
class TAnsiListBox;
class TAnsiMenuInput;
struct FORMITEMREC;

// The colours plain text takes in the editor, as the last SETTHEMEBOX left
// them.
extern uint8_t CFGTHEMETEXTHI;
extern uint8_t CFGTHEMETEXTLO;
extern uint8_t CFGTHEMEFORMDATA;
extern uint8_t CFGTHEMEOKATTR;

// Applies a scheme to the objects given (each may be null) and to the four
// colours above. With a Header, the box's header becomes " " + Header + " ".
// With a Form, its title becomes Header and its help line DRAWSTATUS.
void SETTHEMEBOX(TAnsiMenuBox* Box, TAnsiMenuForm* Form, TAnsiListBox* List,
                 const std::string* Header, TAnsiMenuInput* Input, int16_t Theme);

// The vertical separator (CP437 B3) at column X from row Y1 to Y2, in the
// editor's text-low colour.
void VERTICALLINE(uint8_t X, uint8_t Y1, uint8_t Y2);

// A form's help line in the editor: the selected item's help on the
// screen's bottom row.
void DRAWSTATUS(const std::string& Title, const FORMITEMREC& Item);
