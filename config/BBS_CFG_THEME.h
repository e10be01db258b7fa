#pragma once
// BBS_CFG_THEME: the theme editor.
//
// This is the least form: nothing is shown or changed and the result is the
// preselected theme. The configuration editor replaces it.

#include <string>

// Pick: choose a theme rather than edit; the result is the theme's name.
std::string CONFIGURATION_THEMEEDITOR(bool Pick, const std::string& Preselected);
