#pragma once
// BBS_IO: the session's terminal layer TBBSIO. Every byte for the caller goes
// to the session's one TTermAnsi, which applies it to the console (CONSOLE);
// a copy is queued in OutBuf for the node's snoop pipe only. Keys come from
// the console keyboard (KEYBOARD).
//
// This is the least form that lets a node run: text goes out with its pipe
// colour codes dropped and "|CR" as a line break, display files are sent as
// they are, keys are read with a plain line editor. The full terminal layer
// (colours, display codes, paging, the input modes) replaces it.

#include <array>
#include <cstdint>
#include <string>

class TBBSCore;
class TTermAnsi;

inline constexpr int32_t OutBufSize = 8192;

class TBBSIO {
public:
    explicit TBBSIO(TBBSCore* Owner);  // CREATE
    virtual ~TBBSIO();                 // DESTROY
    TBBSIO(const TBBSIO&) = delete;
    TBBSIO& operator=(const TBBSIO&) = delete;

    TBBSCore* Core;
    TTermAnsi* Term = nullptr;
    // Values for the prompt codes "&1" .. "&9", "&0" (10), "&A" .. "&J"
    // (11 .. 20); element 0 is not used.
    std::array<std::string, 21> PromptInfo{};
    uint8_t AllowArrow = 0;
    uint8_t IsArrow = 0;
    uint8_t NoFile = 0;
    uint8_t Graphics = 0;  // 0 ASCII, 1 ANSI
    uint8_t UseUTF8 = 0;
    uint16_t PausePtr = 1;
    uint8_t OutBuf[OutBufSize] = {};
    uint32_t OutBufPos = 0;
    uint8_t NoFlush = 0;
    uint16_t ScreenRows = 25;
    uint16_t ScreenCols = 80;
    std::string TermType;  // up to 60

    void RESETIODATA();
    // Columns are kept within 40..160, rows within 24..60.
    void SETTERMINALSIZE(int32_t Columns, int32_t Rows);

    // Output.
    void BUFADDCHAR(uint8_t Ch);
    void BUFADDSTR(const std::string& Text);
    void BUFFLUSH();
    void OUTRAW(const std::string& Text);
    void OUTRAWLN(const std::string& Text);
    void OUTFULL(const std::string& Text);
    void OUTFULLLN(const std::string& Text);
    bool OUTFILE(const std::string& Name, bool Paging, int32_t Speed, bool OnlyNew,
                 bool AbortAllowed, bool Codes);

    // Input. 255 means no key.
    uint8_t INKEY(int32_t Milliseconds);
    uint8_t GETKEY();
    void PURGEINPUTBUFFER();
    std::string GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                         const std::string& Default);
};
