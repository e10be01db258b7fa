#pragma once
// Small steps the sources of BBS_Edit_Ansi share (the unit's header stays
// ui/BBS_Edit_Ansi.h; nothing outside BBS_Edit_Ansi*.cpp includes this one).

#include <algorithm>
#include <string>

#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "ui/BBS_Edit_Ansi.h"

namespace editparts {

inline void TrimRight(TAnsiLine& C, int Limit) {
    for (int i = std::min(Limit, AnsiBufferCols); i >= 1; --i) {
        TAnsiCell& c = C[static_cast<std::size_t>(i - 1)];
        if (c.Ch != 0 && c.Ch != ' ') break;
        c = TAnsiCell{0, 0};
    }
}

inline TBBSIO& IO() { return *SESSION->IO; }

inline std::string Tpl(int N) { return SESSION->Template.Texts[static_cast<std::size_t>(N)]; }

}  // namespace editparts
