#pragma once
// bbs_Ansi_Help: the hypertext help viewer TAnsiMenuHelp.
//
// This is the least form: no help is shown. The help viewer replaces it.

#include <string>

class TAnsiMenuHelp {
public:
    TAnsiMenuHelp();  // CREATE
    virtual ~TAnsiMenuHelp();

    // HelpSpec: the help file, the viewer's template and the start topic,
    // separated by ";".
    void OPENHELP(const std::string& HelpSpec);
};
