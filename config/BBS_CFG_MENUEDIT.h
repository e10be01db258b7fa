#pragma once
// BBS_CFG_MENUEDIT: the menu editor.
//
// The marquee parsing the editor shares with the menu engine,
// PARSEMARQUEE and PARSEMARQUEETEXT, is built with the menu data in
// menus/BBS_MENUDATA (the engine needs it at run time and the editor builds
// on the menus library, never the other way round).
//
// The editor works on one menu at a time, held in MENUEDIT with its name
// and the flag that decides whether the sysop is asked to save it. See
// docs/config-editor.md for its screens.

#include <memory>
#include <string>
#include <vector>

#include "data/BBS_RECORDS.h"
#include "foundation/m_Output.h"
#include "menus/BBS_MENUDATA.h"

struct TMenuEditState {
    std::unique_ptr<TMenuData> Menu = std::make_unique<TMenuData>();
    std::string Name;        // the menu's file name without ".mnu"
    bool Changed = false;    // ask "Save changes?" on leaving the menu
    std::string LastChosen;  // the menu file list starts on it
};
extern TMenuEditState MENUEDIT;

// The whole screen, kept while a form or a preview draws over it (and over
// the help row at the bottom), and put back when it goes.
class TCfgScreenKeep {
public:
    TCfgScreenKeep();
    ~TCfgScreenKeep();
    TCfgScreenKeep(const TCfgScreenKeep&) = delete;
    TCfgScreenKeep& operator=(const TCfgScreenKeep&) = delete;

private:
    std::unique_ptr<TBUFFERIMAGEREC> Image;
};

// The menu editor on a theme's menus: Theme (copied) or, when null, the theme
// the sysop picks from the theme list; Escape there, or a theme that cannot
// be read, returns at once.
void CONFIGURATION_MENUEDITOR(const RECTHEME* Theme);

// The header form of the menu in MENUEDIT; Theme gives the text folder of
// its display files. Sets MENUEDIT.Changed on a change (never clears it).
void EDITSETTINGS(const RECTHEME& Theme);

// The "Menu Marquee" form on a marquee string (settings and text), written
// back cut to 255 characters; true when the form changed something.
bool EDITMARQUEE(std::string& Text);

// The command catalogue of the menu named MENUEDIT.Name, one "code,
// two blanks, description" entry each, in list order.
std::vector<std::string> MENUCOMMANDLIST();

// With Describe: the description of Cmd ("Unknown Command" for a code the
// menu does not offer). Without: the picker; the chosen code, Cmd on any
// exit but Enter. A different code sets MENUEDIT.Changed.
std::string GETCOMMAND(const std::string& Cmd, bool Describe);

// The hot-key word picker; Escape keeps Key. A change sets MENUEDIT.Changed.
void GETEXTENDEDKEY(std::string& Key);

// The 16 entries of the hot-key word picker.
const std::vector<std::string>& HOTKEYFUNCTIONS();
