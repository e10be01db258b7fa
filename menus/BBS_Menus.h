#pragma once
// BBS_Menus: the menu engine TMenuEngine of a session.
//
// EXECUTEMENU loads the current menu, checks its access condition, runs its
// automatic items, shows it in one of four forms (standard, lightbar,
// lightbar grid, lightbar prompt), reads the caller's keys and runs the
// commands of the chosen item through EXECUTECOMMAND. It returns when a
// command changed the menu, the session must end or the menu was refused;
// the session loop then calls it again. See docs/menus.md.
//
// The session core holds the engine through TMenuEngineLink
// (session/BBS_Links.h); the libraries above this one use this header.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "menus/BBS_MENUDATA.h"
#include "session/BBS_Links.h"

class TBBSCore;

// What the menus need of the library built above them: the configuration
// editor (whose menu editor builds on TMenuData). The kelvox program wires
// it; each answers neutrally (nothing shown, nothing edited) until then.
class TMenuLinks {
public:
    virtual ~TMenuLinks() = default;

    // BBS_CFG_MAIN.CONFIGURATION_MAINMENU, CONFIGURATION_EXECUTEEDITOR,
    // BBS_CFG_EVENTS.CONFIGURATION_EVENTS, BBS_CFG_THEME.CONFIGURATION_THEMEEDITOR,
    // BBS_CFG_COMMON.VIEWLOGFILES (the user editor is reached through
    // CONFIGURATION_EXECUTEEDITOR, which keeps the caller's screen).
    virtual void ConfigMainMenu() {}
    virtual void ConfigExecuteEditor(char, const std::string&) {}
    virtual void ConfigEvents() {}
    virtual std::string ConfigThemeEditor(bool, const std::string&) { return {}; }
    virtual void ViewLogFiles() {}
};

// The wired links; never null (the neutral ones until a program sets its
// own, which must outlive every session).
extern TMenuLinks* MENULINKS;

// Results of EXECUTECOMMAND: go on, break the chain of items sharing a hot
// key, the menu changed.
enum : uint8_t { mcNone = 0, mcBreak = 1, mcChanged = 2 };

struct RECMENUSTACK {
    std::string Name;  // up to 20
    uint16_t BarPos = 0;
};

inline constexpr int MenuStackSize = 8;

class TMenuEngine : public TMenuEngineLink {
public:
    explicit TMenuEngine(TBBSCore* Owner);  // CREATE
    ~TMenuEngine() override;                // DESTROY
    TMenuEngine(const TMenuEngine&) = delete;
    TMenuEngine& operator=(const TMenuEngine&) = delete;

    TBBSCore* Session;
    // The loaded menu. The menu editor's preview swaps its own in.
    std::unique_ptr<TMenuData> Data;
    std::array<RECMENUSTACK, MenuStackSize + 1> Stack{};  // [1..8]
    uint8_t StackPos = 0;
    std::string MenuOld;   // previous menu, up to 20
    // One code character per special key the menu handles: TAB chr(9),
    // ESCAPE chr(27), and the scan codes of UP "H", PAGEUP "I", LEFT "K",
    // RIGHT "M", DOWN "P", PAGEDOWN "Q", HOME "G", END "O".
    std::string ExtKeys;
    uint8_t HotKeyMode = 0;
    uint8_t ReDraw = 1;
    uint8_t SetAction = 0;
    uint8_t HasTimer = 0;
    int32_t TimerCount = 0;
    uint8_t TimerChanged = 0;
    uint8_t Preview = 0;
    uint8_t NoFirstCmd = 0;
    uint16_t BarPos = 0;
    RECMENUMARQUEE Scroll;
    uint64_t LastTick = 0;    // milliseconds
    uint64_t LastScroll = 0;  // milliseconds

    void RESETMENUDATA() override;
    void EXECUTEMENU(bool Load, bool ShowError, bool Preview_, bool SetAction_) override;
    std::string MenuDescription() const override;
    virtual bool LOADMENU(bool ShowError);
    // 0 nothing ran, 1 ran, 2 the menu changed.
    virtual uint8_t EXECUTEBYHOTKEY(const std::string& Key, int32_t Count);
    // Item from 1; GridEvent -1 runs every command. 0 nothing ran, 1 ran,
    // 2 the menu changed, 3 a command broke the chain or the session ends.
    virtual uint8_t EXECUTECOMMANDLIST(int32_t Item, int32_t GridEvent);
    // One menu command: mcNone, mcBreak or mcChanged.
    uint8_t EXECUTECOMMAND(const std::string& Cmd, const std::string& Data_) override;
    // Pairs "+L" set, "-L" clear, "!L" toggle flag L (A..Z) of the user's
    // set 1 or 2.
    void TOGGLEACCESSFLAGS(const std::string& Flags, uint8_t Set);

    // ---- The parts of a menu pass ---------------------------------------
    // Shows the display file; true when none was shown.
    bool SHOWMENU();
    // The generated menu; Columns outside 0..8 takes the menu's own. Unless
    // NoAfter, the AFTER items run and the prompt follows. True when an
    // AFTER item changed the menu.
    bool GENERATEMENU(int16_t Columns, bool NoAfter);
    // One key for the input loops, with the marquee, the idle work and the
    // timers; chr(2) asks for a new pass.
    virtual uint8_t MENUGETKEY();
    void DOSTANDARDMENU();
    void DOLIGHTBARMENU();
    void DOLBPROMPTMENU();
    static bool SPECIALKEY(const std::string& Key);
    // DispFile with its first "@" and the character after it replaced by
    // the caller's security level; with its first "@S" removed.
    std::string REPLACESECURITY(const std::string& Name);
    std::string STRIPSECURITY(const std::string& Name);

private:
    // The millisecond clock of the key wait.
    uint64_t Milliseconds() const;
    bool HasAccess(const std::string& Condition) const;
    void ShowNodeAction();
    void ArmRedrawTimers();
    void DrawMarquee();
    // Lightbar helpers.
    bool VALIDLIGHTBAR(int Item) const;
    void DrawBar(int Item, bool On);
    // What the timers' chr(2) from MENUGETKEY asks of an input loop.
    enum : uint8_t { tkNone = 0, tkLeave, tkNewPass, tkWait };
    uint8_t TimerKey(uint8_t Key) const;
    // Items a typed key may run: not a special key, access passed.
    bool UsableItem(int Item) const;
    // Hot-key matching shared by the standard and the lightbar forms: the
    // first usable item whose hot key equals Input (0 when none), and
    // whether some usable hot key starts with it.
    int CompleteHotKey(const std::string& Input) const;
    bool StartsHotKey(const std::string& Input) const;
    char EchoCase(char Ch) const;

    uint8_t SysopCommand(char Code, std::string Data_);
    uint8_t EngineCommand(char Code, const std::string& Data_);
    uint8_t FileCommand(char Code, std::string Data_);
    uint8_t GeneralCommand(char Code, std::string Data_);
    uint8_t MessageCommand(char Code, const std::string& Data_);
    uint8_t MatrixCommand(char Code, std::string Data_);
    void SemaphoreCommand(char Code, const std::string& Data_);
    void DisplayFile(std::string Data_);
    void HangUp(std::string Data_);
};
