#pragma once
// BBS_CFG_THEME: the theme list, the theme form and the prompt editor.
//
// Themes are folders of the themes path, each with its theme.ini; the list
// is read with GETTHEMELIST and every edit is written back with SAVETHEME.
// The prompt editor loads a theme's prompts through the session's own
// loader (TBBSCore::LOADPROMPTCHAIN) and writes back only the prompts the
// theme itself holds (source 4) to its prompts.txt.

#include <array>
#include <memory>
#include <string>

#include "data/BBS_RECORDS.h"
#include "session/BBS_Core.h"

// Select: a picker returning the chosen theme's folder name (empty on
// Escape). Else the theme editor: Enter opens the theme's form and saves the
// theme afterwards. Exclude names a theme left out of the list (compared
// without regard to case; none when empty), so that a theme is never offered
// as its own source.
std::string CONFIGURATION_THEMEEDITOR(bool Select, const std::string& Exclude);

// The form over a theme's theme.ini settings, with its inherit pickers and
// the way into its menus and prompts. Changes are made in Theme.
void EDITTHEME(RECTHEME& Theme);

// The prompt editor on a theme: loads, lets the sysop edit, and on leaving
// asks "Save changes?".
void EDITPROMPTS(const RECTHEME& Theme);

// ---- The prompt files -------------------------------------------------------

inline constexpr int PromptCommentLines = 3;
inline constexpr std::size_t PromptCommentWidth = 75;

struct RECPROMPTCOMMENT {
    std::array<std::string, PromptCommentLines> Line;
};
using RecPromptComments = std::array<RECPROMPTCOMMENT, PromptCount>;

// The prompts, their sources and their comments as the prompt editor holds
// them.
struct TPromptEdit {
    RecPromptData Prompts;
    RECPROMPTSOURCE Sources{};
    RecPromptComments Comments;
};

// The comments of FileName (a prompts.dat): up to three comment lines
// before a prompt line go to that prompt; a prompt line numbered outside
// 0..554 is skipped with its comments.
void READPROMPTCOMMENTS(const std::string& FileName, RecPromptComments& Comments);

// Loads a theme's prompts into Edit (the sources in the session's order)
// and the comments of the data folder's prompts.dat. Needs the session.
void LOADEDITPROMPTS(const RECTHEME& Theme, TPromptEdit& Edit);

// Writes the source-4 prompts of Edit, each after its comments, to the
// theme's prompts.txt. The new file is written whole under another name
// first; only then does the old file become prompts.bak and the new one
// prompts.txt. False (prompts.txt as it was) when it could not be written.
bool SAVETHEMEPROMPTS(const RECTHEME& Theme, const TPromptEdit& Edit);
