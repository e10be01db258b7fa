#pragma once
// BBS_Ansi_MenuInput: TAnsiMenuInput, the one-value editor at a fixed screen
// position: a horizontally scrolling text field (GETSTR), a number within a
// range (GETNUM), one character (GETCHAR) and a plain field that waits for
// Enter (GETENTER). Keys come from the session's terminal layer; every wait
// ends when the session shuts down.

#include <cstdint>
#include <string>

class TAnsiMenuInput {
public:
    TAnsiMenuInput();  // CREATE
    virtual ~TAnsiMenuInput();

    std::string ExtExitKeys;           // up to 40 extended key codes
    std::string ExitKeys = "\r";       // up to 40 plain keys
    char ExitCode = 0;
    uint8_t Attr = 31;
    char PadChar = static_cast<char>(0xB0);
    uint8_t PadAttr = 23;
    bool Changed = false;
    bool ClearOnBack = true;
    uint16_t SavedPos = 0;             // from 1
    bool KeepPos = false;
    bool ReadOnly = false;
    char MaskChar = '*';

    // Modes: 0 number ("-" and digits), 1 any text, 2 upper case, 3 date
    // MM/DD/YY, 4 masked.
    std::string GETSTR(uint16_t X, uint16_t Y, uint16_t FieldLength, uint16_t MaxLength,
                       uint16_t Mode, const std::string& Default);
    int32_t GETNUM(uint16_t X, uint16_t Y, uint16_t FieldLength, uint16_t MaxLength,
                   int32_t Low, int32_t High, int32_t Value);
    char GETCHAR(uint16_t X, uint16_t Y, char Default);
    bool GETENTER(uint16_t X, uint16_t Y, uint16_t Length, const std::string& Text);

private:
    struct TField;
    void DrawField(const TField& F) const;
    void DrawTail(const TField& F) const;
    void Insert(TField& F, char Ch) const;
};
