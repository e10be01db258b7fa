#pragma once
// The configuration editor's shared pickers, built here because the UI
// toolkit's editors use them too and ui/ builds below config/
// (config/BBS_CFG_COMMON offers them under its name).

#include <cstdint>
#include <string>

// A command pop-up from column 28 to 54 starting at row Top: Options holds
// up to 15 entries "K-Text|" (texts up to 25 characters). The chosen
// entry's key; Escape (and the session's end) give 27.
char GETCOMMANDOPTION(uint8_t Top, const std::string& Options, int16_t Theme);

// While one lives, the next command pop-up is not shown but answered with
// Key (27 when it does not offer Key): a key that stands for a command of
// the pop-up, as Insert stands for "/" then I in the record lists.
class TCommandAnswer {
public:
    explicit TCommandAnswer(char Key);
    ~TCommandAnswer();
    TCommandAnswer(const TCommandAnswer&) = delete;
    TCommandAnswer& operator=(const TCommandAnswer&) = delete;
};

// The file picker: a framed list of the folder of PathMask (a folder and a
// file mask) from column X down to row Y, folders first (with their "/",
// "../" going up). Enter opens a folder or picks a file, Tab shows or hides
// the folders, Ctrl-D asks for a folder and Ctrl-F for the file mask,
// Escape leaves. Result: the folder followed by the chosen file's name,
// empty when none was chosen. The three flags are accepted and not used.
void CFGSELECTFILE(std::string& Result, uint8_t X, uint8_t Y, const std::string& PathMask,
                   uint8_t Flag1, uint8_t Flag2, uint8_t Flag3, int16_t Theme);
