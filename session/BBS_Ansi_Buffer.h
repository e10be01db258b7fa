#pragma once
// TAnsiBuffer: a text held as a grid of character cells with a colour
// attribute each, the form in which messages, display files, pictures and
// edited texts move through the system. Loading parses ANSI sequences and the
// inline colour codes (pipe, "@", byte 3 and byte 25 codes) into cells;
// saving writes the cells back as plain text, pipe-code text or ANSI, each
// with a short header of display settings. See docs/ansi-buffer.md.
//
// Coordinates are 1-based: X is the column (1..Width), Y the line
// (1..Lines). The storage is 0-based: the cell of column X, line Y is
// Data[Y - 1][X - 1], and its wrap flag LineWrap[Y - 1], as in the console's
// shadow.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Cells per line, whatever the width in use.
constexpr int AnsiBufferCols = 160;
// Bytes LOADFILE hands to PROCESSBUF at a time.
constexpr int AnsiBufferBlock = 8192;

#pragma pack(push, 1)
struct TAnsiCell {
    uint8_t Ch;    // character, 0 for a cell never written
    uint8_t Attr;  // PC text attribute
};
#pragma pack(pop)
static_assert(sizeof(TAnsiCell) == 2);

using TAnsiLine = std::array<TAnsiCell, AnsiBufferCols>;

class TAnsiBuffer {
public:
    // CREATE: Width is kept within 1..160 and Lines within 1..65535 (the
    // line fields are 16-bit).
    TAnsiBuffer(void* Owner, int32_t Width, int32_t Lines);
    ~TAnsiBuffer();
    TAnsiBuffer(const TAnsiBuffer&) = delete;
    TAnsiBuffer& operator=(const TAnsiBuffer&) = delete;

    bool InPipe = false;      // a pipe code is being collected
    bool InSpeed = false;     // the two digits of "|DI" are being collected
    bool InAt = false;        // an "@" code is being collected
    bool InCtrlC = false;     // a code started by byte 3 is pending
    bool InCtrlY = false;     // a code started by byte 25 is being collected
    bool CodesSeen = false;   // an ANSI sequence, pipe or byte 25 colour was read
    bool ParseCodes = true;   // false: pipe, @, byte 3 and 25 codes are text
    std::string Code;         // characters of the pending code (at most 4)
    void* Owner;              // kept for the creator, not used here
    std::vector<TAnsiLine> Data;
    std::vector<uint8_t> LineWrap;  // 1: the line continues on the next
    std::string Params;       // parameters of the ANSI sequence being read
    uint16_t LastLine = 1;    // lines in use
    uint16_t CurY = 1;
    uint8_t State = 0;        // 0 text, 1 after ESC, 2 inside ESC [
    uint16_t SavedX = 0;      // ESC [ s; not reset by CLEAR
    uint16_t SavedY = 0;
    uint16_t CurX = 1;
    uint8_t Attr = 7;
    uint8_t LastChar = 0;     // last byte handled outside a code
    int32_t Lines;            // capacity, fixed at creation
    uint16_t Width;           // columns in use, fixed at creation

    // Header settings: read from codes in a loaded text, written back into
    // the save header.
    uint8_t PauseScreen = 1;   // 0 No, 1 Default
    uint8_t AllowAbort = 2;    // 0 No, 1 Yes, 2 Default
    uint8_t DisplaySpeed = 0;  // 0 full speed, 1..10 for 300 .. 115200 bit/s
    bool ClearScreen = false;
    bool CRLFAtEOF = true;

    // The cell of column X, line Y; nullptr outside 1..160 and 1..Lines.
    TAnsiCell* Cell(int X, int Y);
    const TAnsiCell* Cell(int X, int Y) const;

    void CLEAR();
    void RESETSTATE();

    // Loads a file; with Append the text goes after the last non-blank
    // line. False for an empty name or a file that cannot be opened.
    bool LOADFILE(const std::string& FileName, bool Append);
    // Feeds a block; true when loading must stop (buffer full, byte 26).
    bool PROCESSBUF(const void* Buf, uint16_t Size);
    void PROCESSCHAR(uint8_t Ch);
    // Stores a character at the cursor; true when the buffer is full.
    bool ADDCHAR(uint8_t Ch);

    void SETFORE(uint8_t Color);
    void SETBACK(uint8_t Color);
    void MOVEXY(int32_t X, int32_t Y);

    // Line operations; a line number outside 1..Lines is ignored.
    void SETLINETEXT(int32_t Line, const std::string& Text);
    std::string GETLINETEXT(int32_t Line) const;
    uint8_t GETLINELENGTH(int32_t Line) const;
    bool ISBLANKLINE(int32_t Line) const;
    void FINDLASTLINE();
    void SETLINECOLOR(uint8_t NewAttr, int32_t Line);
    void INSERTLINE(int32_t Line);
    void REMOVELINE(int32_t Line);
    bool HASCOLOR() const;

    // The shortest ANSI colour sequence from one attribute to another.
    static std::string ATTR2ANSI(uint8_t OldAttr, uint8_t NewAttr);
    // Format 0 plain, 1 pipe, 2 ANSI.
    std::string GETSAVEHEADER(uint8_t Format) const;

    // Saves return 0 or the I/O error code; a save replaces the file whole
    // or leaves the old one as it was.
    uint8_t SAVEASCII(const std::string& FileName) const;
    uint8_t SAVEPIPE(const std::string& FileName, bool Overwrite, bool ColorEachLine,
                     uint8_t MaxLineLength, bool NoHeader) const;
    uint8_t SAVEANSI(const std::string& FileName, int32_t LineLength, bool Compress) const;

    // The ANSI parser's inner steps.
    int32_t PARSENUMBER();
    void CHECKCODE(uint8_t Ch);
    void MOVECURSOR();
    void MOVEUP();
    void MOVEDOWN();
    void MOVELEFT();
    void MOVERIGHT();

private:
    void PlainChar(uint8_t Ch);
    void FeedAsText(const std::string& Text);
    void PipeCode(uint8_t Ch);
    void AtCode(uint8_t Ch);
    void CtrlYCode(uint8_t Ch);
    void SpeedCode(uint8_t Ch);
    void EraseInLine();
    void SelectGraphicRendition();
    // Cells of the line a save writes: its length, never past Width.
    int SaveLength(int32_t Line) const;
};
