#pragma once
// Small steps and the code sources the sources of BBS_IO share (the unit's
// header stays session/BBS_IO.h; nothing outside BBS_IO*.cpp includes this
// one).

#include "session/BBS_IO.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"
#include "foundation/m_Term_Ansi.h"
#include "session/BBS_Ansi_Buffer.h"
#include "session/BBS_Core.h"
#include "session/BBS_User.h"

namespace ioparts {

// LastMCI when the last code gave no value.
inline const std::string NoValue(1, '\xff');

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyCtrlY = 25;
constexpr uint8_t KeyRedraw = 2;

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Extended keys a key read passes on (PC scan codes; 0 is a mouse event).
inline bool KnownExtendedKey(uint8_t Code) {
    return Code == 0 || (Code >= keyF1 && Code <= keyF10) || Code == keyHome || Code == keyUp ||
           Code == keyPgUp || Code == keyLeft || Code == keyRight || Code == keyEnd ||
           Code == keyDown || Code == keyPgDn || Code == keyInsert || Code == keyDelete ||
           Code == keyF11 || Code == keyF12;
}

inline int DecimalDigits(int64_t Value) {
    int n = 1;
    for (int64_t v = Value < 0 ? -Value : Value; v >= 10; v /= 10) ++n;
    return n;
}

// Whether the typed digits can still grow into a number within Low..High:
// some number of further digits puts them in range. A leading zero stands
// only for the number 0 itself.
inline bool ValidNumberPrefix(const std::string& Digits, int64_t Low, int64_t High) {
    const int64_t p = STRS2I(Digits);
    if (Digits.size() > 1 && Digits[0] == '0') return false;
    if (p == 0) return Low <= 0 && High >= 0;
    for (int64_t scale = 1; p * scale <= High; scale *= 10) {
        if (p * scale + scale - 1 >= Low) return true;
    }
    return false;
}

// The display speed class of the code "DI" (its two digits) in bits per second.
inline int32_t SpeedClass(int64_t Digits) {
    static const int32_t speeds[] = {300, 1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600,
                                     115200};
    if (Digits <= 0) return 0;
    if (Digits < 10) return 300;
    return speeds[std::min<int64_t>(Digits / 10, 9)];
}

// Text for a file name taken from a code: control characters and any folder
// part removed, so a display text can never name a file outside the theme's
// text folders unless it gives a full path.
inline std::string CleanCodeFileName(const std::string& Name, bool TrimBlanks) {
    std::string r;
    for (char c : Name)
        if (static_cast<uint8_t>(c) >= 32) r += c;
    if (TrimBlanks) r = STRSTRIPB(r, ' ');
    return JUSTFILE(r);
}

inline bool UserHasFlag(const RECUSER& U, char Set, char Letter) {
    const ACCESSFLAGTYPE flags = Set == '1' ? U.AF1 : U.AF2;
    return (flags >> (Letter - 64)) & 1u;
}

inline uint8_t CursorColumn() { return CONSOLE ? static_cast<uint8_t>(CONSOLE->CursorX) : 1; }
inline uint8_t CurrentAttr() { return CONSOLE ? CONSOLE->TextAttr : 7; }

}  // namespace ioparts

// ---------------------------------------------------------------------------
// Where the parameters of a format code come from: the text of OUTFULL or
// the display file of OUTFILE. One byte can be given back.

class TCodeSource {
public:
    virtual ~TCodeSource() = default;
    // The next byte; false at the end.
    virtual bool Next(uint8_t& B) = 0;
    virtual void Back() = 0;
    // Up to Count bytes (fewer at the end).
    std::string Take(int Count) {
        std::string r;
        uint8_t b;
        while (static_cast<int>(r.size()) < Count && Next(b)) r += static_cast<char>(b);
        return r;
    }
};

namespace ioparts {

class TTextSource : public TCodeSource {
public:
    TTextSource(const std::string& Text, std::size_t Pos) : Text_(Text), Pos(Pos) {}
    bool Next(uint8_t& B) override {
        if (Pos >= Text_.size()) {
            Pos = Text_.size() + 1;  // Back() after the end stays at the end
            return false;
        }
        B = static_cast<uint8_t>(Text_[Pos++]);
        return true;
    }
    void Back() override {
        if (Pos > 0) --Pos;
    }
    const std::string& Text_;
    std::size_t Pos;
};

// A display file read in blocks of 8192 bytes; byte 26 ends it, so that a
// SAUCE record after it is never shown.
class TFileSource : public TCodeSource {
public:
    explicit TFileSource(TBinFile& F) : File(F) {}
    bool Next(uint8_t& B) override {
        if (Ended) return false;
        if (Pos >= Len) {
            int32_t done = 0;
            if (File.BlockRead(Buf, sizeof(Buf), done) != IO_OK && done <= 0) done = 0;
            Len = done > 0 ? done : 0;
            Pos = 0;
            if (Len == 0) {
                Ended = true;
                return false;
            }
        }
        B = Buf[Pos++];
        if (B == 26) {
            Ended = true;
            return false;
        }
        return true;
    }
    void Back() override {
        if (!Ended && Pos > 0) --Pos;
    }

private:
    TBinFile& File;
    uint8_t Buf[8192];
    int32_t Len = 0;
    int32_t Pos = 0;
    bool Ended = false;
};

}  // namespace ioparts
