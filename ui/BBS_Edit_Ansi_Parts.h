#pragma once
// Small steps the sources of BBS_Edit_Ansi share (the unit's header stays
// ui/BBS_Edit_Ansi.h; nothing outside BBS_Edit_Ansi*.cpp includes this one).

#include "ui/BBS_Edit_Ansi.h"
#include <algorithm>
#include <cstring>
#include <fstream>
#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_HunSpell.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_Links.h"
#include "session/BBS_User.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Edit_Tagline.h"

namespace editparts {

constexpr int Far = 1000000;  // a redraw end that means the window's bottom
constexpr int WorkCells = 255;

using Work = std::array<TAnsiCell, WorkCells>;

inline int WorkLen(const Work& W, int Limit) {
    for (int i = std::min(Limit, WorkCells); i >= 1; --i)
        if (W[static_cast<std::size_t>(i - 1)].Ch != 0) return i;
    return 0;
}

// The last space at or before Max, 0 when the text is shorter than Max.
template <class Cells>
inline int WrapPos(const Cells& C, int Length, int Max) {
    if (Length < Max) return 0;
    for (int p = std::min<int>(Max, static_cast<int>(C.size())); p >= 1; --p)
        if (C[static_cast<std::size_t>(p - 1)].Ch == ' ') return p;
    return 0;
}

template <class Cells>
inline void TrimLeft(Cells& C, int Limit) {
    Limit = std::min<int>(Limit, static_cast<int>(C.size()));
    for (int n = 0; n < Limit && C[0].Ch == ' '; ++n) {
        std::memmove(&C[0], &C[1], sizeof(TAnsiCell) * static_cast<std::size_t>(Limit - 1));
        C[static_cast<std::size_t>(Limit - 1)] = TAnsiCell{0, 0};
    }
}

inline void TrimRight(TAnsiLine& C, int Limit) {
    for (int i = std::min(Limit, AnsiBufferCols); i >= 1; --i) {
        TAnsiCell& c = C[static_cast<std::size_t>(i - 1)];
        if (c.Ch != 0 && c.Ch != ' ') break;
        c = TAnsiCell{0, 0};
    }
}

// The 32 symbols of the symbol colour class.
inline bool IsSymbol(uint8_t Ch) {
    static const char set[] = ".,!@#$%^&*()_+-=~`'\"?;:<>\\/[]{}|";
    return Ch != 0 && std::strchr(set, Ch) != nullptr;
}

inline TBBSIO& IO() { return *SESSION->IO; }

inline std::string Tpl(int N) { return SESSION->Template.Texts[static_cast<std::size_t>(N)]; }

// Punctuation stripped from both ends of a word before it is checked.
inline bool IsPunct(uint8_t Ch) {
    return (Ch >= 33 && Ch <= 47) || (Ch >= 58 && Ch <= 64) || (Ch >= 91 && Ch <= 96) ||
           (Ch >= 123 && Ch <= 126);
}

// Only plain letters and apostrophes are checked: a word with a digit or an
// accented letter is never marked.
inline bool Checkable(const std::string& W) {
    if (W.empty()) return false;
    for (const char c : W)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'')) return false;
    return true;
}

// The lines of an optional list file: trimmed, without blanks and ";" notes.
inline std::vector<std::string> ListLines(const std::string& File) {
    std::vector<std::string> r;
    std::ifstream f(File, std::ios::binary);
    std::string s;
    while (f && std::getline(f, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        s = STRSTRIPB(s, ' ');
        if (s.empty() || s[0] == ';') continue;
        r.push_back(s);
    }
    return r;
}

// A number typed at a prompt; 0 when it is none.
inline int AskNumber(uint16_t Prompt) {
    IO().OUTFULL(SESSION->GETPROMPT(Prompt));
    return static_cast<int>(STRS2I(IO().GETINPUT(3, 3, 11, "")));
}

}  // namespace editparts
