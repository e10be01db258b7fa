/*
 * Runs a menu for the caller: it checks access, draws the menu and turns keys and timer ticks into
 * commands. EXECUTEMENU prepares the state of one menu, loading it if asked, and hands over to one
 * of three input forms, which loop until a command asks to leave, the session shuts down or a
 * preview ends. The forms take their keys from MENUGETKEY, which also steps the marquee and runs
 * the idle work and TIMER items while it waits. ReDraw is shared by all of them: an item that runs
 * sets whether the next pass draws the menu again.
 */
#include "menus/BBS_Menus.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Output.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {
TMenuLinks NeutralMenuLinks;
}
// Starts at a local default object, so the pointer is valid before other code sets its own.
TMenuLinks* MENULINKS = &NeutralMenuLinks;

namespace {

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyTab = 9;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
// What MENUGETKEY returns when a timer asks for a new pass.
constexpr uint8_t KeyTimer = 2;
// Stands for "no key" from INKEY and for a shutdown from MENUGETKEY. The input forms therefore
// test ShutDown before they look at the key.
constexpr uint8_t NoKey = 255;

// The special keys that reach an input loop, with their ExtKeys code (the
// PC scan code of the extended key, or the plain key for TAB and ESCAPE).
struct TSpecialKeyCode {
    const char* Name;
    char Code;
};
// The codes of the extended keys are also ordinary capitals: 'H' is both the up arrow and a typed
// H. Only IsArrow, set along with the key, tells them apart.
constexpr TSpecialKeyCode KeyCodes[] = {
    {"TAB", '\t'},   {"ESCAPE", '\x1b'}, {"UP", 'H'},  {"PAGEUP", 'I'}, {"LEFT", 'K'},
    {"RIGHT", 'M'},  {"DOWN", 'P'},      {"PAGEDOWN", 'Q'}, {"HOME", 'G'}, {"END", 'O'},
};

// Gives nullptr for a code outside the table, so callers test the result or check ExtKeys first.
const char* KeyName(char Code) {
    for (const auto& k : KeyCodes)
        if (k.Code == Code) return k.Name;
    return nullptr;
}

// Gives 0 for an ordinary hot key, which EXECUTEMENU uses to leave it out of ExtKeys.
char KeyCode(const std::string& Name) {
    for (const auto& k : KeyCodes)
        if (Name == k.Name) return k.Code;
    return 0;
}

// Hot keys that only the engine itself runs; typed as a long key they run
// nothing.
bool EngineOnlyKey(const std::string& Key) {
    return Key == "FIRSTCMD" || Key == "EVERY" || Key == "AFTER" || Key == "TIMER";
}

// Visible width of a text whose display codes are expanded: colour codes
// take no room.
int VisibleLength(const std::string& Text) { return static_cast<int>(STRSTRIPPIPE(Text).size()); }

// Text cut after Width visible characters; colour codes are kept.
std::string CutVisible(const std::string& Text, int Width) {
    // "|09Hello" cut to 3 gives "|09Hel". The loop ends as soon as Width characters are out, so
    // colour codes behind the cut are dropped too.
    std::string out;
    int seen = 0;
    for (std::size_t i = 0; i < Text.size() && seen < Width;) {
        // Only two digits below 33 form a colour code; a "|45" is copied as three visible
        // characters.
        if (Text[i] == '|' && i + 2 < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(Text[i + 2])) && STRS2I(Text.substr(i + 1, 2)) < 33) {
            out.append(Text, i, 3);
            i += 3;
            continue;
        }
        out += Text[i++];
        ++seen;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TMenuEngine::TMenuEngine(TBBSCore* Owner) : Session(Owner), Data(std::make_unique<TMenuData>()) {
    RESETMENUDATA();
}

TMenuEngine::~TMenuEngine() = default;

std::string TMenuEngine::MenuDescription() const {
    return Data ? Data->Info.Description.str() : std::string();
}

// Forgets the selection, the menu names and the stack position, but leaves the menu held in Data
// alone. ReDraw is set so that the next menu is drawn.
void TMenuEngine::RESETMENUDATA() {
    BarPos = 0;
    StackPos = 0;
    MenuName.clear();
    MenuOld.clear();
    ReDraw = 1;
    NoFirstCmd = 0;
}

uint64_t TMenuEngine::Milliseconds() const {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed. Its values have meaning only
    // as differences, which is how LastTick and LastScroll use them.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An empty condition lets anyone in, even without a session or user; any other condition is
// refused when there is no user to test.
bool TMenuEngine::HasAccess(const std::string& Condition) const {
    if (Condition.empty()) return true;
    return Session && Session->User && Session->User->ACCESS(Condition);
}

// The names that stand for engine events or special keys and not for typed text. UsableItem uses
// this to keep such items out of hot-key matching.
bool TMenuEngine::SPECIALKEY(const std::string& Key) {
    static const char* const keys[] = {"AFTER", "EVERY", "FIRSTCMD", "LINEFEED", "ENTER", "ESCAPE",
                                       "TAB", "HOME", "UP", "PAGEUP", "LEFT", "RIGHT", "END",
                                       "DOWN", "PAGEDOWN", "TIMER"};
    for (const char* k : keys)
        if (Key == k) return true;
    return false;
}

// Puts the caller's security level in place of the first '@' and the character after it: "main@S"
// at level 50 becomes "main50". Without a user the level is 0.
std::string TMenuEngine::REPLACESECURITY(const std::string& Name) {
    std::string out = Name;
    const std::size_t at = out.find('@');
    if (at == std::string::npos) return out;
    const int16_t level = Session && Session->User ? Session->User->ThisUser.Security : 0;
    out.replace(at, 2, STRI2S(level));
    return out;
}

// Gives the general name, "main" for "main@S", which SHOWMENU tries when there is no file for the
// caller's level.
std::string TMenuEngine::STRIPSECURITY(const std::string& Name) {
    std::string out = Name;
    const std::size_t at = out.find("@S");
    if (at != std::string::npos) out.erase(at, 2);
    return out;
}

// ---------------------------------------------------------------------------
// Loading and running a menu

bool TMenuEngine::LOADMENU(bool ShowError) {
    // Tries the theme's own menu folder, then the theme's fallback, then the default theme, and
    // stops at the first file that loads. The last step is taken only when the theme allows it and
    // is not the default theme itself.
    TBBSCore& s = *Session;
    const std::string themes = BBSCFG.ThemePath.str();
    auto load = [this, &s](const std::string& base) {
        const std::string file = s.FINDTEMPLATE(base, "mnu");
        return !file.empty() && Data->LOAD(false, file);
    };
    // An empty name names no file (it would match any hidden one).
    bool ok = !MenuName.empty() && load(s.Theme.MenuPath.str() + MenuName);
    if (!ok && !MenuName.empty() && !s.Theme.MenuFallback.empty())
        ok = load(themes + s.Theme.MenuFallback.str() + "/menus/" + MenuName);
    if (!ok && !MenuName.empty() && s.Theme.DefMenu && !s.IsDefaultTheme)
        ok = load(themes + BBSCFG.DefaultTheme.str() + "/menus/" + MenuName);
    if (!ok) {
        // When no file is found LOAD is never called, so the previous menu's items would still be
        // in Data without this.
        Data->UNLOAD();
        // Without ShowError the failure is silent and the session goes on; with it, a menu that
        // cannot be loaded ends the session.
        if (ShowError) {
            s.IO->OUTFULLLN("|CRError loading " + MenuName + ".mnu");
            s.LOGERROR("Error loading menu: " + MenuName);
            s.CLOSESESSION(1);
        }
    }
    return ok;
}

void TMenuEngine::EXECUTEMENU(bool Load, bool ShowError, bool Preview_, bool SetAction_) {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    SetAction = SetAction_;
    Preview = Preview_;
    if (!Preview) {
        // Without Load the menu already in Data is used, and its marquee has been parsed before.
        if (Load) {
            if (!LOADMENU(ShowError)) {
                // NoFirstCmd holds for one menu entry, so a failed or refused entry uses it up as
                // well.
                NoFirstCmd = 0;
                return;
            }
            // Must run once per load: it takes the settings off the front of Info.Marquee, and a
            // second run would cut into the text itself.
            PARSEMARQUEE(Data->Info.Marquee, Scroll);
        }
        RecMenuInfo& info = Data->Info;
        if (!HasAccess(info.ACS)) {
            NoFirstCmd = 0;
            // A refused menu runs nothing here. MenuName is set to the fallback, or to the
            // previous menu with a message, and the method returns.
            const std::string refused = MenuName;
            if (!info.Fallback.empty()) {
                MenuName = info.Fallback.str();
            } else {
                MenuName = MenuOld;
                io.OUTFULLLN(s.GETPROMPT(149));
            }
            // A menu that falls back on itself would be refused for ever.
            if (STRUPPER(MenuName) == STRUPPER(refused)) {
                // The names are compared without regard to case, so "Main" falling back on "MAIN"
                // is caught too.
                s.LOGERROR("No access to menu " + refused + " and no other menu to go to");
                s.CLOSESESSION(1);
            }
            return;
        }
        if (info.UseGlobal) {
            const std::string themes = BBSCFG.ThemePath.str();
            auto append = [this](const std::string& folder) {
                const std::string file = Session->FINDTEMPLATE(folder + "global", "mnu");
                return !file.empty() && Data->LOAD(true, file);
            };
            // Looks for global.mnu in the same folder order as LOADMENU and stops at the first one
            // loaded. This has to come before the item scan below, so that global items can also
            // supply first commands, timers and special keys.
            if (!append(s.Theme.MenuPath.str()) &&
                !(!s.Theme.MenuFallback.empty() && append(themes + s.Theme.MenuFallback.str() + "/menus/")) &&
                s.Theme.DefMenu)
                append(themes + BBSCFG.DefaultTheme.str() + "/menus/");
        }
        // The menu's own setting wins; the caller's preference counts only when the menu leaves
        // the choice open.
        if (info.InputType == itHotKey)
            HotKeyMode = 1;
        else if (info.InputType == itLongKey)
            HotKeyMode = 0;
        else
            HotKeyMode = s.User->ThisUser.HotKeys ? 1 : 0;
        ExtKeys.clear();
        HasTimer = 0;
        ReDraw = 1;
        TimerCount = 0;
        TimerChanged = 0;
        // The marquee needs cursor movement, so it is off without graphics; MENUGETKEY then also
        // uses its long wait.
        if (io.Graphics == 0) Scroll.Active = 0;
        for (int i = 1; i <= Data->ItemCount; ++i) {
            const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(i)];
            const std::string key = item.HotKey.str();
            // Items the caller may not use add nothing to ExtKeys, so their special keys are
            // ignored while the menu waits.
            if (key == "EVERY" || !HasAccess(item.ACS.str())) continue;
            if (key == "FIRSTCMD") {
                // Leaves at once when the command asks for it, before NoFirstCmd is cleared below;
                // a value the command itself has set therefore stays.
                if (!NoFirstCmd && EXECUTECOMMANDLIST(i, -1) == 2) return;
                if (s.ShutDown) return;
            } else if (key == "TIMER") {
                // One TIMER item is enough to switch on the counting in MENUGETKEY; which items
                // are due is worked out at each tick.
                HasTimer = 1;
            } else if (const char code = KeyCode(key); code && ExtKeys.find(code) == std::string::npos) {
                ExtKeys += code;
            }
        }
        NoFirstCmd = 0;
    }
    // Read after the first commands have run. Without graphics, or with a type above 3, the menu
    // falls back to the standard form.
    const uint8_t type = Data->Info.MenuType;
    if (io.Graphics == 0 || type == mtStandard || type > mtLightbarPrompt)
        DOSTANDARDMENU();
    else if (type == mtLightbarPrompt)
        DOLBPROMPTMENU();
    else
        DOLIGHTBARMENU();
}

// Runs the items with this hot key in menu order. 2 means leave the menu and ends the search, as
// does a broken-off list, which is reported as 1. Otherwise the answer is that of the last
// matching item, 0 when nothing ran.
uint8_t TMenuEngine::EXECUTEBYHOTKEY(const std::string& Key, int32_t Count) {
    const std::string key = STRUPPER(Key);
    uint8_t result = 0;
    for (int i = 1; i <= Data->ItemCount; ++i) {
        RecMenuItem& item = *Data->Items[static_cast<std::size_t>(i)];
        if (item.HotKey.str() != key) continue;
        if (key == "TIMER") {
            // Timer 5 fires at counts 5, 10, 15 and so on. Timer 0 never fires, and testing it
            // first keeps the remainder from dividing by zero.
            if (item.Timer == 0 || Count % item.Timer != 0) continue;
            if (item.TimerType != ttEvery) {
                if (!item.Armed) continue;
                // Cleared in Data before the commands run, because they work from a copy and may
                // have replaced the menu by the time they return.
                item.Armed = 0;
            }
        }
        const uint8_t r = EXECUTECOMMANDLIST(i, -1);
        if (r == 2) return 2;
        if (r == 3) return 1;
        result = r;
    }
    return result;
}

// Answers 0 when nothing ran, 1 when something ran, 2 to leave the menu and 3 when no further
// items should follow. GridEvent -1 runs the commands whatever their event; another value picks
// the commands set for that event.
uint8_t TMenuEngine::EXECUTECOMMANDLIST(int32_t Item, int32_t GridEvent) {
    if (Preview || Item < 1 || Item > Data->ItemCount) return 0;
    // A command may load another menu into Data (a script, the menu
    // editor); the commands run from a copy of the item.
    const auto item = COPYMENUITEM(*Data->Items[static_cast<std::size_t>(Item)]);
    if (!HasAccess(item->ACS.str())) return 0;
    // Taken over only once access is granted, so a refused item does not change what the next pass
    // draws.
    ReDraw = item->ReDraw;
    bool ran = false, broke = false;
    for (int c = 1; c <= item->CmdCount; ++c) {
        if (Session->ShutDown) return 3;
        const RecMenuCmd& cmd = *item->Cmds[static_cast<std::size_t>(c)];
        if (GridEvent != -1 && GridEvent != cmd.GridEvent) continue;
        if (!HasAccess(cmd.ACS.str())) continue;
        ran = true;
        const uint8_t r = EXECUTECOMMAND(cmd.Cmd.str(), cmd.Data.str());
        if (r == 2) return 2;
        // A result of 1 does not stop this list: the remaining commands still run, and only the
        // answer becomes 3, which keeps EXECUTEBYHOTKEY from going on to further items.
        if (r == 1) broke = true;
    }
    if (broke) return 3;
    return ran ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Key wait

void TMenuEngine::DrawMarquee() {
    // Draws one step of the marquee and moves Offset on. The text wraps round to fill the field:
    // "ABC" with Size 5 and Offset 2 shows "BCABC". An empty text has nothing to wrap, so it is
    // refused here.
    if (!CONSOLE || Scroll.Count == 0) return;
    TBBSIO& io = *Session->IO;
    // Cursor and colour are noted first and put back at the end, so a step in the middle of typing
    // does not disturb the input line.
    const uint16_t x = CONSOLE->CursorX, y = CONSOLE->CursorY;
    const uint8_t attr = CONSOLE->TextAttr;
    io.ANSIGOTOXY(Scroll.X, Scroll.Y);
    const int count = Scroll.Count;
    int at = std::clamp<int>(Scroll.Offset, 1, count);
    for (int n = 0; n < Scroll.Size; ++n) {
        io.ANSICOLOR(Scroll.Chars[static_cast<std::size_t>(at)].Attr);
        io.BUFADDCHAR(static_cast<uint8_t>(Scroll.Chars[static_cast<std::size_t>(at)].Ch));
        at = at >= count ? 1 : at + 1;
    }
    io.BUFFLUSH();
    // Offset goes round between 1 and count: with 3 characters, scrolling left takes 3 to 1 and
    // scrolling right takes 1 to 3.
    if (Scroll.Mode == 0)
        Scroll.Offset = static_cast<uint16_t>(Scroll.Offset >= count ? 1 : Scroll.Offset + 1);
    else
        Scroll.Offset = static_cast<uint16_t>(Scroll.Offset <= 1 ? count : Scroll.Offset - 1);
    io.ANSIGOTOXY(x, y);
    io.ANSICOLOR(attr);
    io.BUFFLUSH();
}

// Waits for the next key and does the menu's background work meanwhile. On return IsArrow tells a
// special key or mouse click from a typed one. KeyTimer means that a timer item needs the form to
// act.
uint8_t TMenuEngine::MENUGETKEY() {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    uint8_t stuffed = 0;
    // A key placed by the program is returned before the purge below, and always as a typed key.
    if (io.TAKESTUFFEDKEY(stuffed)) {
        io.IsArrow = 0;
        return stuffed;
    }
    // Keys typed before the menu was shown are dropped, but never one typed
    // after the caller saw the prompt: drop them before the last of the
    // menu goes out, not after.
    io.PURGEINPUTBUFFER();
    io.BUFFLUSH();
    // Waiting at a menu is waiting for a key: the inactivity limit counts
    // from here, as it does for every other key wait.
    s.InputTimer = TIMERSECONDS();
    // The marquee's Speed is at least 100 milliseconds, so an active one needs the loop to come
    // round well within that time.
    const int32_t step = Scroll.Active ? 50 : 1000;
    for (;;) {
        if (s.ShutDown) return NoKey;
        const uint8_t key = io.INKEY(step);
        // Kept aside because the idle work and timer commands below may read keys of their own and
        // change IsArrow; it is put back before the key is returned.
        const uint8_t arrow = io.IsArrow;
        // Tested again because the session may have ended during the wait; the key is then
        // worthless.
        if (s.ShutDown) return NoKey;
        const uint64_t now = Milliseconds();
        if (Scroll.Active && now - LastScroll >= Scroll.Speed) {
            LastScroll = now;
            DrawMarquee();
        }
        // The idle work and the timers run every second, also while keys
        // keep coming.
        if (now - LastTick >= 1000) {
            LastTick = now;
            uint8_t placed = NoKey;
            // The idle work can supply a key itself, which then counts as typed and is returned in
            // place of the one just read.
            if (io.DOINPUTEVENTS(placed, static_cast<int32_t>(TIMERSECONDS()))) {
                io.IsArrow = 0;
                return placed;
            }
            if (s.ShutDown) return NoKey;
            if (HasTimer) {
                ++TimerCount;
                const uint8_t r = EXECUTEBYHOTKEY("TIMER", TimerCount);
                // Starts again long before the count could pass the limit of a 32-bit number.
                if (TimerCount >= 1000000000) TimerCount = 0;
                if (s.ShutDown) return NoKey;
                if (r == 2) {
                    // Tells TimerKey that the form must return and not merely draw again.
                    TimerChanged = 1;
                    io.IsArrow = 0;
                    return KeyTimer;
                }
                // A key that came with the tick is not lost to a redraw:
                // the pass after it draws the menu anyway.
                if (r == 1 && ReDraw && key == NoKey) {
                    io.IsArrow = 0;
                    return KeyTimer;
                }
            }
        }
        if (key != NoKey) {
            // With ResetTimer each key starts the count anew, so TIMER items measure the time
            // since the last key and not since the menu began.
            if (Data->Info.ResetTimer) TimerCount = 0;
            io.IsArrow = arrow;
            return key;
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TMenuEngine::ShowNodeAction() {
    // The node's action text is the menu's own status, or a standard prompt when the menu has
    // none.
    if (!SetAction) return;
    const std::string status = Data->Info.NodeStatus.str();
    SETNODEACTION(status.empty() ? Session->GETPROMPT(346) : status, false);
}

// Only once-per-redraw items are armed again. Once-per-menu items are armed by LOAD and stay spent
// until the menu is loaded again.
void TMenuEngine::ArmRedrawTimers() {
    if (!HasTimer) return;
    for (int i = 1; i <= Data->ItemCount; ++i) {
        RecMenuItem& item = *Data->Items[static_cast<std::size_t>(i)];
        if (item.TimerType == ttOncePerRedraw) item.Armed = 1;
    }
}

// True means that no display file was shown and the menu still has to be generated; a file that
// was shown replaces the item list.
bool TMenuEngine::SHOWMENU() {
    const std::string disp = Data->Info.DispFile.str();
    if (disp.empty()) return true;
    TBBSIO& io = *Session->IO;
    bool shown = io.OUTFILE(REPLACESECURITY(disp), false, 0, false, true, true);
    if (!shown && disp.find("@S") != std::string::npos)
        shown = io.OUTFILE(STRIPSECURITY(disp), false, 0, false, true, true);
    return !shown;
}

// Draws the whole menu for the standard and prompt forms: display file or item list, then AFTER
// items, then the prompt. True means that an AFTER command asked to leave.
bool TMenuEngine::GENERATEMENU(int16_t Columns, bool NoAfter) {
    TBBSIO& io = *Session->IO;
    const RecMenuInfo& info = Data->Info;
    ArmRedrawTimers();
    // The input forms pass -1 to get the menu's own column count. With 0 columns no list is drawn,
    // which also keeps the width below from dividing by zero.
    if (Columns < 0 || Columns > 8) Columns = info.DispCols;
    if (SHOWMENU() && Columns >= 1) {
        io.OUTFULLLN(info.Header.str());
        int left, right, usable;
        if (io.ScreenCols < 132) {
            left = info.Margins[0], right = info.Margins[1], usable = 79;
        } else if (io.ScreenCols < 160) {
            left = info.Margins[2], right = info.Margins[3], usable = 131;
        } else {
            left = info.Margins[4], right = info.Margins[5], usable = 159;
        }
        // On an 80-column screen with left margin 1, right margin 0 and 3 columns, each column is
        // 78 / 3 = 26 wide. Margins too large for the screen give width 0.
        const int width = std::max(0, usable - left - right) / Columns;
        int inRow = 0;
        auto toLeftMargin = [&] {
            if (io.Graphics)
                io.ANSIMOVEX(static_cast<uint16_t>(left + 1));
            else
                io.OUTRAW(std::string(static_cast<std::size_t>(left), ' '));
        };
        for (int i = 1; i <= Data->ItemCount; ++i) {
            const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(i)];
            const std::string key = item.HotKey.str();
            if (item.ShowWhen == swNever) continue;
            // LINEFEED items are kept even without text, since an empty one makes a blank line.
            if (item.Text.empty() && key != "LINEFEED") continue;
            if (key == "EVERY" || key == "AFTER" || key == "FIRSTCMD") continue;
            if (item.ShowWhen == swHasAccess && !HasAccess(item.ACS.str())) continue;
            if (key == "LINEFEED") {
                // Ends a row that is still open, so the LINEFEED text starts on a line of its own.
                if (inRow > 0) io.OUTRAWLN("");
                io.OUTFULLLN(item.Text.str());
                inRow = 0;
                continue;
            }
            if (inRow == 0) toLeftMargin();
            ++inRow;
            // A single column is neither cut nor padded.
            if (Columns == 1) {
                io.OUTFULL(item.Text.str());
            } else {
                // Codes are expanded before measuring, because width is about what appears on
                // screen and not about the length of the raw text.
                std::string text = io.STRMCI(item.Text.str());
                int shown = VisibleLength(text);
                if (shown > width) {
                    text = CutVisible(text, width);
                    shown = width;
                }
                io.OUTPIPE(text);
                if (io.Graphics)
                    io.ANSIMOVEX(static_cast<uint16_t>(inRow * width + left + 1));
                else
                    io.OUTRAW(std::string(static_cast<std::size_t>(width - shown), ' '));
            }
            if (inRow >= Columns) {
                io.OUTRAWLN("");
                inRow = 0;
            }
        }
        if (inRow > 0) io.OUTRAWLN("");
    }
    if (NoAfter) return false;
    if (EXECUTEBYHOTKEY("AFTER", 0) == 2) return true;
    if (!info.Prompt.empty()) io.OUTFULL(info.Prompt.str());
    return false;
}

// ---------------------------------------------------------------------------
// Input forms

uint8_t TMenuEngine::TimerKey(uint8_t Key) const {
    // A timer code counts only when the menu has TIMER items; in other menus the value 2 is an
    // ordinary key. The answer is to leave, to start a new pass, or to go on waiting.
    if (Key != KeyTimer || !HasTimer || Session->IO->IsArrow) return tkNone;
    if (TimerChanged) return tkLeave;
    return ReDraw ? tkNewPass : tkWait;
}

bool TMenuEngine::UsableItem(int Item) const {
    const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(Item)];
    return !SPECIALKEY(item.HotKey.str()) && HasAccess(item.ACS.str());
}

// Gives the first usable item with exactly this hot key, or 0, which is never a valid position.
int TMenuEngine::CompleteHotKey(const std::string& Input) const {
    for (int i = 1; i <= Data->ItemCount; ++i)
        if (Data->Items[static_cast<std::size_t>(i)]->HotKey.str() == Input && UsableItem(i)) return i;
    return 0;
}

// Looks for strictly longer keys: "G" starts "GO", but "GO" does not start itself.
bool TMenuEngine::StartsHotKey(const std::string& Input) const {
    for (int i = 1; i <= Data->ItemCount; ++i) {
        const std::string key = Data->Items[static_cast<std::size_t>(i)]->HotKey.str();
        if (key.size() > Input.size() && key.compare(0, Input.size(), Input) == 0 && UsableItem(i))
            return true;
    }
    return false;
}

char TMenuEngine::EchoCase(char Ch) const {
    return Data->Info.InputChars == icLowercase ? LOCASE(Ch) : UPCASE(Ch);
}

// The form for typed input. Each pass draws if needed, collects a hot key or the name of a special
// key in input, and runs the items that carry it.
void TMenuEngine::DOSTANDARDMENU() {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    const bool hidden = Data->Info.InputChars == icHidden;
    while (!s.ShutDown) {
        if (!Preview && EXECUTEBYHOTKEY("EVERY", 0) == 2) return;
        // Both clocks start from now, so time spent in commands or drawing does not set off an
        // immediate tick.
        LastTick = LastScroll = Milliseconds();
        if (ReDraw && GENERATEMENU(-1, false)) return;
        if (s.ShutDown) return;
        io.AllowArrow = 1;
        ShowNodeAction();
        std::string input;
        bool newPass = false;
        for (;;) {
            const uint8_t k = MENUGETKEY();
            if (s.ShutDown) return;
            if (const uint8_t t = TimerKey(k)) {
                if (t == tkLeave) return;
                if (t == tkNewPass) {
                    newPass = true;
                    break;
                }
                // Goes on waiting within the same pass, so what has been typed so far is kept.
                continue;
            }
            if (io.IsArrow) {
                const char code = static_cast<char>(k);
                // A special key stands in for the whole input, under the name that items use as
                // their hot key. Code 0 is a mouse click, which has no use here.
                if (k != 0 && ExtKeys.find(code) != std::string::npos && KeyName(code)) {
                    input = KeyName(code);
                    break;
                }
                continue;
            }
            if ((k == KeyTab || k == KeyEscape) && ExtKeys.find(static_cast<char>(k)) != std::string::npos) {
                input = KeyName(static_cast<char>(k));
                break;
            }
            if (k == KeyBackspace) {
                if (!input.empty()) {
                    input.pop_back();
                    if (!hidden) io.OUTBS(1, true);
                }
                continue;
            }
            if (k == KeyEnter) {
                // Enter alone runs the ENTER items; after typed text it ends the long key.
                if (input.empty()) input = "ENTER";
                break;
            }
            // Twelve characters is the most a HotKey field can hold, so longer input could not
            // match.
            if (k < 32 || k > 126 || input.size() >= 12) continue;
            const char up = UPCASE(static_cast<char>(k));
            const std::string next = input + up;
            bool done = false;
            // In hot-key mode the first complete match runs at once, so with both "G" and "GO" in
            // a menu, G wins. A key that leads to no item is ignored without an echo. In long-key
            // mode everything is taken until Enter.
            if (HotKeyMode) {
                if (CompleteHotKey(next))
                    done = true;
                else if (!StartsHotKey(next))
                    continue;
            }
            input = next;
            if (!hidden) io.OUTRAW(std::string(1, EchoCase(up)));
            if (done) break;
        }
        if (newPass) continue;
        if (!hidden) io.OUTRAWLN("");
        if (Preview) return;
        if (EngineOnlyKey(input)) continue;
        if (EXECUTEBYHOTKEY(input, 0) == 2) return;
    }
}

// Position 0 is refused too, so callers can pass BarPos while nothing is selected.
bool TMenuEngine::VALIDLIGHTBAR(int Item) const {
    if (Item < 1 || Item > Data->ItemCount) return false;
    const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(Item)];
    const std::string key = item.HotKey.str();
    if (key == "EVERY" || key == "AFTER" || key == "FIRSTCMD") return false;
    if (item.TextOff.empty() || item.TextOn.empty() || item.ShowWhen == swNever) return false;
    return item.ShowWhen == swAlways || HasAccess(item.ACS.str());
}

// Bars the caller may not see are skipped here, which is why the drawing loops need no test of
// their own.
void TMenuEngine::DrawBar(int Item, bool On) {
    if (!VALIDLIGHTBAR(Item)) return;
    TBBSIO& io = *Session->IO;
    const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(Item)];
    io.ANSIGOTOXY(item.X, item.Y);
    io.OUTFULL(On ? item.TextOn.str() : item.TextOff.str());
}

void TMenuEngine::DOLIGHTBARMENU() {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    const RecMenuInfo& info = Data->Info;
    const bool grid = info.MenuType == mtLightbarGrid;
    const bool hidden = info.InputChars == icHidden;
    // The selection is kept from an earlier pass or menu only if it is still a bar here; 0 makes
    // the first pass choose one.
    if (!VALIDLIGHTBAR(BarPos)) BarPos = 0;
    uint16_t echoX = 1, echoY = 1;
    uint8_t echoAttr = 7;

    auto firstBar = [this] {
        for (int i = 1; i <= Data->ItemCount; ++i)
            if (VALIDLIGHTBAR(i)) return i;
        return 0;
    };
    // Redraws just the two bars involved. Selecting the current or an invalid bar changes nothing.
    auto select = [this](int item) {
        if (item == BarPos || !VALIDLIGHTBAR(item)) return;
        DrawBar(BarPos, false);
        BarPos = static_cast<uint16_t>(item);
        DrawBar(BarPos, true);
    };
    auto echoAt = [&](std::size_t column, char ch) {
        // ESC[s and ESC[u save and restore the cursor, so the echo goes to the prompt without
        // moving it from where the bars left it.
        io.BUFADDSTR("\x1b[s");
        io.ANSIGOTOXY(static_cast<uint16_t>(echoX + column), echoY);
        io.ANSICOLOR(echoAttr);
        io.BUFADDCHAR(static_cast<uint8_t>(ch));
        io.BUFADDSTR("\x1b[u");
    };
    // The grid step of one key: the selected item's commands of that grid
    // event, then the selection moves to the jump's target.
    auto gridStep = [&](uint8_t jump, int32_t event) -> uint8_t {
        if (BarPos == 0) return 0;
        // The target is looked up before the commands run, as they may change the menu. Without a
        // target neither the commands nor the move take place.
        const int16_t target = Data->GETLOCATION(Data->Items[BarPos]->Jumps[jump]);
        if (target < 1) return 0;
        const uint8_t r = EXECUTECOMMANDLIST(BarPos, event);
        if (r != 2 && VALIDLIGHTBAR(target)) select(target);
        return r;
    };
    // Runs the item as Enter does; true leaves the menu.
    auto runItem = [&](int item) {
        if (Preview) return true;
        io.ANSIGOTOXY(info.LightX, info.LightY);
        // In a grid, Enter runs only the commands for event 0, Selected; a plain lightbar runs
        // them all.
        return EXECUTECOMMANDLIST(item, grid ? 0 : -1) == 2;
    };

    while (!s.ShutDown) {
        if (!Preview) EXECUTEBYHOTKEY("EVERY", 0);
        if (s.ShutDown) return;
        LastTick = Milliseconds();
        // The minimum keeps the unsigned subtraction from wrapping: at 5000 with Speed 250 it
        // gives 4750, and at 100 it gives 0.
        LastScroll = LastTick - std::min<uint64_t>(LastTick, Scroll.Speed);  // draws at once
        ShowNodeAction();
        if (ReDraw) {
            ArmRedrawTimers();
            SHOWMENU();
            if (!info.Header.empty()) io.OUTFULL(info.Header.str());
            if (!info.Prompt.empty()) io.OUTFULL(info.Prompt.str());
            io.BUFFLUSH();
            if (CONSOLE) {
                // The spot where the header and prompt ended is where typed keys are echoed. A
                // pass without a redraw goes on using the earlier one.
                echoX = CONSOLE->CursorX;
                echoY = CONSOLE->CursorY;
                echoAttr = CONSOLE->TextAttr;
            }
        }
        // The bars are drawn on each pass, even without ReDraw, because commands may have written
        // over them.
        for (int i = 1; i <= Data->ItemCount; ++i) DrawBar(i, false);
        if (BarPos == 0) BarPos = static_cast<uint16_t>(firstBar());
        io.AllowArrow = 1;
        if (!Preview && EXECUTEBYHOTKEY("AFTER", 0) == 2) return;
        if (s.ShutDown) return;
        DrawBar(BarPos, true);
        std::string input;
        bool newPass = false;
        while (!newPass) {
            const uint8_t k = MENUGETKEY();
            if (s.ShutDown) return;
            if (const uint8_t t = TimerKey(k)) {
                if (t == tkLeave) return;
                newPass = t == tkNewPass;
                continue;
            }
            uint8_t r = 0;
            bool acted = false;
            // An arrow key with code 0 is a mouse click. A click on the selected bar runs it; on
            // another bar it only moves the selection.
            if (io.IsArrow && k == 0) {
                for (int i = 1; i <= Data->ItemCount; ++i) {
                    const RecMenuItem& item = *Data->Items[static_cast<std::size_t>(i)];
                    if (!VALIDLIGHTBAR(i) || item.Y != io.MouseY) continue;
                    const int len = VisibleLength(io.STRMCI(item.TextOn.str()));
                    if (io.MouseX < item.X || io.MouseX > item.X + len) continue;
                    if (i == BarPos) {
                        if (runItem(i)) return;
                        newPass = true;
                    } else {
                        select(i);
                    }
                    break;
                }
                continue;
            }
            const bool ext = io.IsArrow != 0;
            const bool tab = !ext && k == KeyTab, esc = !ext && k == KeyEscape;
            if (grid && (ext || tab || esc)) {
                // Pairs each key code with its jump slot and the GridEvent number of the commands
                // it runs.
                struct { char code; uint8_t jump; int32_t event; } const steps[] = {
                    {'H', jmpUp, 1},   {'P', jmpDown, 2},  {'K', jmpLeft, 3}, {'M', jmpRight, 4},
                    {'I', jmpPgUp, 7}, {'Q', jmpPgDn, 8},  {'G', jmpHome, 9}, {'O', jmpEnd, 10}};
                if (tab) {
                    r = gridStep(jmpTab, 5), acted = true;
                } else if (esc) {
                    r = gridStep(jmpEscape, 6), acted = true;
                } else {
                    for (const auto& st : steps)
                        if (st.code == static_cast<char>(k)) r = gridStep(st.jump, st.event), acted = true;
                }
            } else if (ext) {
                int step = 0;
                if (k == 'H' || k == 'K') step = -1;
                if (k == 'P' || k == 'M') step = 1;
                if (step != 0) {
                    // Steps over items that are not bars and stops at either end without wrapping.
                    // With nothing selected, moving down starts at item 1.
                    for (int i = BarPos + step; i >= 1 && i <= Data->ItemCount; i += step)
                        if (VALIDLIGHTBAR(i)) {
                            select(i);
                            break;
                        }
                    continue;
                }
                if (const char* name = KeyName(static_cast<char>(k));
                    name && (k == 'G' || k == 'I' || k == 'O' || k == 'Q'))
                    r = EXECUTEBYHOTKEY(name, 0), acted = true;
            } else if (tab || esc) {
                r = EXECUTEBYHOTKEY(tab ? "TAB" : "ESCAPE", 0), acted = true;
            }
            if (acted || ext) {
                if (r == 2) return;
                // Commands that ran may have changed the screen, so a new pass begins; when
                // nothing ran, the wait simply goes on.
                if (r == 1) newPass = true;
                continue;
            }
            if (k == KeyEnter) {
                if (Preview) return;
                if (BarPos == 0) continue;
                if (runItem(BarPos)) return;
                newPass = true;
                continue;
            }
            if (k == KeyBackspace) {
                if (!input.empty()) {
                    input.pop_back();
                    // The character has already been removed, so input.size() is the column it
                    // stood in, and a space wipes it.
                    if (!hidden) echoAt(input.size(), ' ');
                }
                continue;
            }
            if (k < 32 || k > 126 || input.size() >= 12) continue;
            const char up = UPCASE(static_cast<char>(k));
            const std::string next = input + up;
            // Typed keys act as hot keys here whatever HotKeyMode says. The matching bar is
            // selected first, so the screen shows what is being run.
            if (const int item = CompleteHotKey(next)) {
                if (!hidden && next.size() > 1) echoAt(input.size(), EchoCase(up));
                select(item);
                if (runItem(item)) return;
                newPass = true;
                continue;
            }
            if (!StartsHotKey(next)) continue;
            if (!hidden) echoAt(input.size(), EchoCase(up));
            input = next;
        }
    }
}

// The form that shows one choice at a time behind the prompt. Arrows and typed letters change the
// choice, Enter accepts it, and the items with its hot key then run.
void TMenuEngine::DOLBPROMPTMENU() {
    TBBSCore& s = *Session;
    TBBSIO& io = *s.IO;
    const int count = Data->ItemCount;
    auto step = [this, count](int from, int dir) {
        for (int n = 1; n <= count; ++n) {
            // Goes round in both directions: with 5 items, one step back from 1 gives -1 % 5 + 5 =
            // 4, hence item 5. The extra count is needed because the remainder of a negative
            // number is negative in C++.
            const int i = ((from - 1 + dir * n) % count + count) % count + 1;
            if (UsableItem(i)) return i;
        }
        return from;
    };
    while (!s.ShutDown) {
        if (!Preview && EXECUTEBYHOTKEY("EVERY", 0) == 2) return;
        LastTick = LastScroll = Milliseconds();
        if (ReDraw && GENERATEMENU(-1, false)) return;
        if (s.ShutDown) return;
        // The column right after the prompt, where the choice is written. The line break that
        // follows puts the cursor on the line below, which is where draw expects it.
        const uint16_t promptCol = CONSOLE ? CONSOLE->CursorX : 1;
        io.OUTRAW("\r\n");
        io.AllowArrow = 1;
        ShowNodeAction();
        std::string input;
        if (BarPos < 1 || BarPos > count || !UsableItem(BarPos)) {
            // Stays 0 when no item is usable; draw, the arrows and Enter then do nothing.
            BarPos = 0;
            for (int i = 1; i <= count && BarPos == 0; ++i)
                if (UsableItem(i)) BarPos = static_cast<uint16_t>(i);
        }
        // The widest texts drawn so far in this pass. After an 8-character choice, one of 5 is
        // padded with 3 spaces so that nothing of the old text remains.
        std::size_t wideOff = 0, wideOn = 0;
        auto draw = [&] {
            if (BarPos == 0) return;
            const RecMenuItem& item = *Data->Items[BarPos];
            auto padded = [&io](const std::string& text, std::size_t& widest) {
                const std::size_t len = static_cast<std::size_t>(VisibleLength(io.STRMCI(text)));
                widest = std::max(widest, len);
                io.OUTFULL(text);
                io.OUTRAW(std::string(widest - len, ' '));
            };
            if (!item.TextOff.empty()) {
                io.ANSIMOVEX(item.X ? item.X : promptCol);
                padded(item.TextOff.str(), wideOff);
            }
            // Goes up to the prompt line and back to its left edge, from where the cursor moves
            // right to the prompt's end.
            io.OUTRAW("\x1b[A\x1b[80D");
            // Terminals take a move by 0 as a move by 1, so nothing is sent when the prompt ends
            // in column 1.
            if (promptCol > 1) io.OUTRAW("\x1b[" + STRI2S(promptCol - 1) + "C");
            padded(item.TextOn.str(), wideOn);
            io.OUTRAW("\r\n");
        };
        draw();
        bool newPass = false, done = false;
        while (!done && !newPass) {
            const uint8_t k = MENUGETKEY();
            if (s.ShutDown) return;
            if (const uint8_t t = TimerKey(k)) {
                if (t == tkLeave) return;
                newPass = t == tkNewPass;
                continue;
            }
            if (io.IsArrow) {
                if (BarPos == 0) continue;
                if (k == 'H' || k == 'K') BarPos = static_cast<uint16_t>(step(BarPos, -1));
                else if (k == 'P' || k == 'M') BarPos = static_cast<uint16_t>(step(BarPos, 1));
                else continue;
                draw();
                continue;
            }
            if (k == KeyEnter) {
                if (BarPos == 0) continue;
                // Enter drops any partly typed text and takes the full hot key of the choice
                // shown.
                input = Data->Items[BarPos]->HotKey.str();
                done = true;
                continue;
            }
            if (k < 32 || k > 126) continue;
            const char up = UPCASE(static_cast<char>(k));
            // The search begins after the current item and reaches that item last, so another item
            // with the same beginning is preferred.
            auto find = [&](const std::string& text) {
                for (int n = 1; n <= count; ++n) {
                    const int i = ((BarPos - 1 + n) % count + count) % count + 1;
                    const std::string key = Data->Items[static_cast<std::size_t>(i)]->HotKey.str();
                    if (UsableItem(i) && key.compare(0, text.size(), text) == 0) return i;
                }
                return 0;
            };
            if (count == 0) continue;
            input += up;
            int found = find(input);
            if (!found) {
                // The longer text fits nothing, so the new key starts over. With "MAIL" and "MSG",
                // pressing M repeatedly therefore switches between the two.
                input = std::string(1, up);
                found = find(input);
            }
            if (!found) {
                input.clear();
                continue;
            }
            BarPos = static_cast<uint16_t>(found);
            draw();
            // In hot-key mode a fully typed key runs at once; otherwise typing only moves the
            // choice and Enter is needed.
            if (HotKeyMode && input == Data->Items[BarPos]->HotKey.str()) done = true;
        }
        if (newPass) continue;
        io.OUTRAWLN("");
        if (Preview) return;
        if (EXECUTEBYHOTKEY(input, 0) == 2) return;
    }
}

