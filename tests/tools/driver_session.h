#pragma once
// What the step-driven test programs (io_driver, ui_driver) share: a session
// on the terminal they run in, on a root made by the installer, with the
// default theme loaded and a caller with a known account, and the options
// and step parameters of their command lines.
//
//   options: ansi=0|1  utf8=0|1  datetype=N  namefmt=N

#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace driver {

// A step's parameters: Text split at ":" into at most Parts pieces.
inline std::vector<std::string> Split(const std::string& Text, std::size_t Parts) {
    std::vector<std::string> r;
    std::size_t start = 0;
    while (r.size() + 1 < Parts) {
        const std::size_t c = Text.find(':', start);
        if (c == std::string::npos) break;
        r.push_back(Text.substr(start, c - start));
        start = c + 1;
    }
    r.push_back(Text.substr(start));
    return r;
}

// The session; 0, or the program's exit code when the root cannot be used.
inline int Open(const std::string& Root, const std::string& Results) {
    if (!DIRCHANGE(Root) || GETBASECONFIGURATION(false, BBSCFG, false) != 0) return 3;
    DIRCHANGE(BBSCFG.SystemPath.str());
    FILEERASE(Results);
    CONSOLE = new TOutput(true);
    KEYBOARD = new TInput();
    SESSION = new TBBSCore();
    TBBSCore& s = *SESSION;
    s.IO->SETTERMINALSIZE(CONSOLE->ScreenWidth, CONSOLE->ScreenHeight);
    s.NodeNum = 1;
    s.LocalMode = 1;
    s.TempPath = BBSCFG.SystemPath.str() + "temp1/";
    DIRCREATE(s.TempPath);
    if (s.LOADTHEMEDATA(BBSCFG.DefaultTheme.str(), true) != 0) return 4;
    RECUSER& u = s.User->ThisUser;
    u.Handle = "Anna";
    u.RealName = "Anna Berg";
    u.DateType = 1;
    return 0;
}

// The options from argv[I] on; I is left at the first step.
inline void Options(int argc, char** argv, int& I) {
    TBBSIO& io = *SESSION->IO;
    RECUSER& u = SESSION->User->ThisUser;
    for (; I < argc; ++I) {
        const std::string a = argv[I];
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || a.find(':') < eq) break;
        const std::string key = a.substr(0, eq);
        const int value = static_cast<int>(STRS2I(a.substr(eq + 1)));
        if (key == "ansi") {
            io.Graphics = static_cast<uint8_t>(value);
            CONSOLE->NoPositioning = value ? 0 : 1;
        } else if (key == "utf8") {
            io.UseUTF8 = static_cast<uint8_t>(value);
            CONSOLE->UTF8Output = static_cast<uint8_t>(value);
        } else if (key == "datetype") {
            u.DateType = static_cast<uint8_t>(value);
        } else if (key == "security") {
            u.Security = static_cast<int16_t>(value);
        } else if (key == "quotewin") {
            u.UseQuoteWin = static_cast<uint8_t>(value);
        } else if (key == "namefmt") {
            BBSCFG.UserNameFormat = static_cast<uint8_t>(value);
        }
    }
    io.AllowArrow = io.Graphics;
}

inline void Close() {
    delete SESSION;
    SESSION = nullptr;
    delete KEYBOARD;
    KEYBOARD = nullptr;
    delete CONSOLE;
    CONSOLE = nullptr;
}

}  // namespace driver
