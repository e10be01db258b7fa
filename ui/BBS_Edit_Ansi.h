#pragma once
// BBS_Edit_Ansi: the full-screen editor TEditorANSI and the sysop's ANSI
// file editor.
//
// This is the least form: nothing is edited and every edit counts as
// abandoned. The editor replaces it.

#include <cstdint>
#include <string>

class TBBSCore;
class TAnsiBuffer;

class TEditorANSI {
public:
    TEditorANSI(TBBSCore* Session, const std::string& TemplateName, TAnsiBuffer& Text);  // CREATE
    virtual ~TEditorANSI();

    uint8_t Forced = 0;       // the text cannot be abandoned
    std::string Title;        // up to 255
    uint16_t MaxLines = 1000;
    uint8_t LineWidth = 79;

    // True when the user saved the text.
    bool EDIT();

    TBBSCore* Owner;
    TAnsiBuffer& Buffer;
};

// The ANSI drawing editor on a file; with Open an empty name is accepted.
bool EDITANSIFILE(bool SaveScreen, bool Open, const std::string& FileName);
