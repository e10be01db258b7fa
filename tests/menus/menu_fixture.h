#pragma once
// A session for the menu engine tests: a scratch BBS root with a theme
// folder, a console whose screen is read back from its shadow, a keyboard on
// a pipe, and an engine whose key reads can be scripted.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/m_Input.h"
#include "foundation/m_Output.h"
#include "menus/BBS_Menus.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"
#include "tests/session/session_fixture.h"

namespace menu_test {

using namespace session_test;

// A key as the input loops see it: a byte, and whether it is an extended
// key (arrows, Home ... with IsArrow set).
struct TKey {
    uint8_t Code;
    bool Arrow = false;
};

inline TKey Arrow(uint8_t scan) { return TKey{scan, true}; }
inline constexpr uint8_t Up = 72, Down = 80, Left = 75, Right = 77, Home = 71, End = 79, PgUp = 73,
                         PgDn = 81;

// The engine with MENUGETKEY taken from a script. When the script runs out
// the session is closed, so every loop ends.
class TScriptedEngine : public TMenuEngine {
public:
    using TMenuEngine::TMenuEngine;
    std::deque<TKey> Keys;
    int Waits = 0;  // key reads so far

    void Type(const std::string& text) {
        for (char c : text) Keys.push_back(TKey{static_cast<uint8_t>(c)});
    }
    void Press(TKey k) { Keys.push_back(k); }

    uint8_t MENUGETKEY() override {
        ++Waits;
        Session->IO->BUFFLUSH();
        if (Keys.empty()) {
            Session->CLOSESESSION(0);
            return 255;
        }
        const TKey k = Keys.front();
        Keys.pop_front();
        Session->IO->IsArrow = k.Arrow ? 1 : 0;
        return k.Code;
    }
};

// One command of an item: code, data, access condition, grid event.
struct TCmd {
    TCmd(std::string cmd, std::string data, std::string acs = "", uint8_t grid = 0)
        : Cmd(std::move(cmd)), Data(std::move(data)), ACS(std::move(acs)), Grid(grid) {}
    std::string Cmd;
    std::string Data;
    std::string ACS;
    uint8_t Grid;
};

// Appends an item to a menu and gives it back for further settings.
inline RecMenuItem& AddItem(TMenuData& m, const std::string& key, const std::string& text,
                            std::initializer_list<TCmd> cmds) {
    m.INSERTITEM(static_cast<uint16_t>(m.ItemCount + 1), false);
    RecMenuItem& it = *m.Items[m.ItemCount];
    it.HotKey = key;
    it.Text = text;
    it.TextOff.clear();
    it.TextOn.clear();
    for (const TCmd& c : cmds) {
        m.INSERTCOMMAND(m.ItemCount, static_cast<uint16_t>(it.CmdCount + 1));
        RecMenuCmd& rc = *it.Cmds[it.CmdCount];
        rc.Cmd = c.Cmd;
        rc.Data = c.Data;
        rc.ACS = c.ACS;
        rc.GridEvent = c.Grid;
    }
    return it;
}

class MenuSession : public SessionRoot {
protected:
    void SetUp() override {
        Screen = memfd_create("menu-console", 0);
        ASSERT_GE(Screen, 0);
        CONSOLE = new TOutput(true, Screen);
        ASSERT_EQ(::pipe(KeyPipe), 0);
        KEYBOARD = new TInput(KeyPipe[0], KeyPipe[0]);
        SessionRoot::SetUp();
        fs::create_directories(Root / "themes" / "default" / "menus");
        fs::create_directories(Root / "themes" / "default" / "text");
        Core->Theme.FileName = "default";
        Core->Theme.MenuPath = (Root / "themes" / "default" / "menus").string() + "/";
        Core->Theme.TextPath = (Root / "themes" / "default" / "text").string() + "/";
        Core->IsDefaultTheme = 1;
        Core->NodeNum = 1;
        Core->IO->Graphics = 1;
        CONSOLE->NoPositioning = 0;
        Core->User->UserNum = 1;
        Core->User->ThisUser.Security = 20;
        Core->User->ThisUser.Handle = "Tester";
        Engine = std::make_unique<TScriptedEngine>(Core.get());
        Core->Menu = Engine.get();
    }
    void TearDown() override {
        Core->Menu = nullptr;
        Engine.reset();
        SessionRoot::TearDown();
        delete KEYBOARD;
        KEYBOARD = nullptr;
        delete CONSOLE;
        CONSOLE = nullptr;
        ::close(KeyPipe[0]);
        ::close(KeyPipe[1]);
        ::close(Screen);
    }

    // Keys for the terminal layer's own reads (GETYN, GETPW, GETINPUT).
    void TypeAhead(const std::string& text) {
        ASSERT_EQ(::write(KeyPipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::string MenuFile(const std::string& name) const {
        return (Root / "themes" / "default" / "menus" / (name + ".mnu")).string();
    }
    void SaveMenu(const std::string& name, TMenuData& m) const { ASSERT_TRUE(m.SAVE(MenuFile(name))); }

    // Row y (from 1) of the caller's screen, trailing blanks dropped.
    std::string Row(int y) const {
        std::string s;
        for (int x = 1; x <= CONSOLE->ScreenWidth; ++x) {
            const TScreenCell* c = CONSOLE->Cell(x, y);
            s += c && c->Ch ? static_cast<char>(c->Ch) : ' ';
        }
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    uint8_t AttrAt(int x, int y) const { return CONSOLE->Cell(x, y)->Attr; }
    // Every row of the screen that is not empty.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int y = 1; y <= CONSOLE->ScreenHeight; ++y)
            if (!Row(y).empty()) out.push_back(Row(y));
        return out;
    }
    std::string ScreenText() const {
        std::string all;
        for (const auto& r : Rows()) all += r + "\n";
        return all;
    }
    void ClearScreen() {
        Core->IO->BUFFLUSH();
        CONSOLE->CLEARSCREEN();
    }
    // The node log's lines with their time stamps cut off.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        for (const auto& l : Lines(ReadFile(Logs() / "node1.log")))
            out.push_back(l.size() > 20 ? l.substr(20) : l);
        return out;
    }
    int Count(const std::vector<std::string>& lines, const std::string& text) const {
        int n = 0;
        for (const auto& l : lines) n += l == text;
        return n;
    }

    // The user's flag sets, copied out of the packed record.
    ACCESSFLAGTYPE AF1() const { return Core->User->ThisUser.AF1; }
    ACCESSFLAGTYPE AF2() const { return Core->User->ThisUser.AF2; }

    int Screen = -1;
    int KeyPipe[2] = {-1, -1};
    std::unique_ptr<TScriptedEngine> Engine;
};

}  // namespace menu_test
