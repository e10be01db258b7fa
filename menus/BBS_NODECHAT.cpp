#include "menus/BBS_NODECHAT.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Input_Linux.h"
#include "foundation/m_Output_Linux.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Theme prompts of the teleconference.
constexpr uint16_t PromptRoomLine = 181;
constexpr uint16_t PromptPrivate = 218;
constexpr uint16_t PromptNotice = 226;
constexpr uint16_t PromptAction = 229;
constexpr uint16_t PromptScrollBack = 237;
constexpr uint16_t PromptBroadcast = 319;
constexpr uint16_t PromptNamesHeader = 332;
constexpr uint16_t PromptNamesLine = 333;
constexpr uint16_t PromptNodeAction = 347;
constexpr uint16_t PromptInput = 427;
constexpr uint16_t PromptNamesFooter = 453;

// Markers of "ansitele".
constexpr int MarkFirstRow = 1;
constexpr int MarkLastRow = 2;
constexpr int MarkInput = 3;
constexpr int MarkRoom = 4;
constexpr int MarkTopic = 5;

constexpr std::size_t ScrollbackMax = 1000;
constexpr int ChatWidth = 80;
constexpr uint8_t KeyEscape = 27;

// What one visit keeps; set up again at every entry.
struct TNodeChatState {
    bool FullScreen = false;
    int16_t WindowLines = 0;
    std::vector<std::string> Scrollback;  // line i + 1 is element i
    int16_t TopLine = 1;
    int16_t NextRow = 1;
    std::string ReplyTo;
};

TNodeChatState Chat;
int32_t LastPoll = -1;

bool HaveSession() { return SESSION && SESSION->IO && SESSION->User; }
TBBSCore& S() { return *SESSION; }
TBBSIO& IO() { return *SESSION->IO; }
std::string Handle() { return SESSION->User->ThisUser.Handle.str(); }
std::string P(uint16_t Num) { return SESSION->GETPROMPT(Num); }

int16_t LineCount() { return static_cast<int16_t>(Chat.Scrollback.size()); }
int16_t Row(int Marker) { return static_cast<int16_t>(IO().ScreenInfo[static_cast<std::size_t>(Marker)].Y); }

void WriteNodeInfo() {
    int32_t code = 0;
    WRITENODESTATUS(S().NodeNum, S().NodeInfo, code);
}

// Empties this node's queue under the senders' hold instead of deleting a
// file that a sender may have open.
void EmptyQueue() {
    std::vector<RECNODEMESSAGE> dropped;
    if (!S().TempPath.empty()) TAKEALLNODEMESSAGES(S().TempPath, dropped);
}

// The rest of Line from its N-th blank-separated word; empty when it has
// fewer words.
std::string FromWord(const std::string& Line, int N) {
    if (STRWORDCOUNT(Line, ' ') < N) return {};
    return Line.substr(static_cast<std::size_t>(STRWORDPOS(N, Line, ' ') - 1));
}

// Starts a new line unless the cursor is already at the start of one.
void NewLine() {
    if (!CONSOLE || CONSOLE->CursorX > 1) IO().OUTRAWLN("");
}

// A prefix prompt for a message of node Node from Name: each node number has
// its own bright and dark colour. The name goes in last, as it is, so
// nothing in it is taken for a code of the prompt.
std::string Prefix(std::string Text, uint8_t Node, const std::string& Name) {
    Text = STRREPLACE(Text, "|&4", "|" + STRZERO(Node % 7 + 9));
    Text = STRREPLACE(Text, "|&3", "|" + STRZERO(Node % 7 + 1));
    Text = STRREPLACE(Text, "|&2", STRI2S(Node));
    return STRREPLACE(Text, "|&1", Name);
}

void AddLine(const std::string& Line) {
    if (Chat.Scrollback.size() >= ScrollbackMax) {
        Chat.Scrollback.erase(Chat.Scrollback.begin());
        // The window keeps showing the lines it shows; only their numbers move.
        if (Chat.TopLine > 1) --Chat.TopLine;
    }
    Chat.Scrollback.push_back(Line);
}

// Adds the text with its prefix to the scrollback, wrapped to the window:
// continuation lines are indented by the prefix's width. The number of
// lines added.
int AddWrapped(const std::string& Head, std::string Text) {
    const int w = static_cast<int>(STRSTRIPPIPE(Head).size());
    // Each line keeps at least one character, however wide the prefix.
    const int keep = std::max(ChatWidth - 1 - w, 1);
    std::string prefix = Head;
    int added = 0;
    while (!S().ShutDown) {
        if (static_cast<int>(Text.size()) + w < ChatWidth || static_cast<int>(Text.size()) <= keep) {
            AddLine(prefix + Text);
            ++added;
            break;
        }
        std::string rest;
        STRWRAP(Text, rest, keep + 1);
        if (static_cast<int>(Text.size()) > keep) {
            rest = Text.substr(static_cast<std::size_t>(keep)) + rest;
            Text.erase(static_cast<std::size_t>(keep));
        }
        AddLine(prefix + Text);
        ++added;
        prefix = std::string(static_cast<std::size_t>(w), ' ');
        Text = rest;
    }
    return added;
}

// Shows n lines just added to the scrollback: below the last one in the
// window, or, when the window is full, the newest lines in its upper half.
void PlaceNewLines(int N) {
    if (Row(MarkLastRow) < Chat.NextRow + N) {
        const int16_t h = static_cast<int16_t>(std::max(Chat.WindowLines / 2 - 2, 0));
        Chat.TopLine = static_cast<int16_t>(std::max(LineCount() - h, 1));
        Chat.NextRow = static_cast<int16_t>(Row(MarkFirstRow) + h + 1);
        FULLREDRAW();
        return;
    }
    for (int i = LineCount() - N; i < LineCount(); ++i) {
        IO().ANSIGOTOXY(1, static_cast<uint16_t>(Chat.NextRow));
        IO().ANSICLREOL();
        IO().OUTPIPE(Chat.Scrollback[static_cast<std::size_t>(i)]);
        ++Chat.NextRow;
    }
}

// One waiting message on the screen; false when it is not for this caller.
bool ShowMessage(const RECNODEMESSAGE& Msg) {
    TBBSCore& s = S();
    TBBSIO& io = IO();
    const bool ownRoom = Msg.Room == s.CurrentRoom;
    std::string prompt;
    switch (Msg.MsgType) {
        case NodeMsgTeleLine:
            if (Msg.Room != 0 && !ownRoom) return false;
            prompt = P(Msg.Room == 0 ? PromptBroadcast : PromptRoomLine);
            break;
        case NodeMsgTelePrivate: {
            prompt = P(PromptPrivate);
            std::string name = Msg.FromUser.str();
            std::replace(name.begin(), name.end(), ' ', '_');
            Chat.ReplyTo = name.substr(0, 30);
            break;
        }
        case NodeMsgTeleNotice:
            prompt = P(PromptNotice);
            break;
        case NodeMsgTeleEvent1:
            if (!ownRoom) return false;
            prompt = STRREPLACE(P(PromptAction), "|XX", "");
            break;
        case NodeMsgTeleEvent2:
            if (!ownRoom) return false;
            GETCHATROOM(s.RoomFile, s.CurrentRoom, s.RoomRec);
            UPDATE_TOPIC();
            prompt = P(PromptNotice);
            break;
        default:
            return false;
    }
    const std::string prefix = Prefix(prompt, Msg.FromNode, Msg.FromUser.str());
    io.OUTPIPE("|16");
    if (!Chat.FullScreen) {
        // The partly typed input line goes; the line input draws it again.
        if (io.Graphics == 1) {
            io.ANSIGOTOXY(1, 0);
            io.ANSICLREOL();
        } else if (CONSOLE) {
            io.OUTBS(CONSOLE->CursorX - 1, true);
        }
        // Pipe colour codes only: another caller's text never runs display
        // codes on this node.
        io.OUTPIPE(prefix);
        io.OUTPIPELN(Msg.Text.str());
        return true;
    }
    PlaceNewLines(AddWrapped(prefix, STRSTRIPMCI(Msg.Text.str())));
    return true;
}

// The screen of the teleconference: "teleconf" in line mode, "ansitele"
// with its markers in full-screen mode.
void ShowScreen() {
    TBBSCore& s = S();
    TBBSIO& io = IO();
    if (!Chat.FullScreen) {
        io.OUTFILE("teleconf", true, 0, false, true, true);
        return;
    }
    io.PromptInfo[1] = STRI2S(s.CurrentRoom);
    io.PromptInfo[2] = s.RoomRec.Topic.str();
    for (int m = MarkFirstRow; m <= MarkTopic; ++m) io.ScreenInfo[static_cast<std::size_t>(m)] = {};
    // A full screen is drawn whole: a more prompt would stop it half drawn.
    io.OUTFILE("ansitele", false, 0, false, true, true);
    Chat.WindowLines = static_cast<int16_t>(Row(MarkLastRow) - Row(MarkFirstRow));
    UPDATE_TOPIC();
}

// A list or a help text in full-screen mode gets a clear screen of its
// own: written at the input row it would scroll the window's frame away.
void TextScreen() {
    if (Chat.FullScreen) IO().OUTFULL("|CL");
}

// After a list or a help text in full-screen mode: the caller reads it
// before the screen is drawn over it.
void ScreenAgain() {
    if (Chat.FullScreen) {
        // A list may end without a line end (the who-is-online footer):
        // the pause starts on a line of its own, not past the last column.
        NewLine();
        IO().PAUSESCREEN();
    }
    ShowScreen();
    FULLREDRAW();
}

void ClearWindow() {
    Chat.TopLine = 1;
    Chat.Scrollback.clear();
    Chat.NextRow = Row(MarkFirstRow);
    FULLREDRAW();
}

void ScrollBack() {
    TBBSIO& io = IO();
    const int16_t newest = Chat.TopLine;
    io.ANSIGOTOXY(1, static_cast<uint16_t>(Row(MarkInput)));
    io.ANSICLREOL();
    io.OUTFULL(P(PromptScrollBack));
    const uint8_t savedArrow = io.AllowArrow;
    io.AllowArrow = 1;
    while (!S().ShutDown) {
        io.IsArrow = 0;
        const uint8_t k = io.GETKEY();
        if (S().ShutDown) break;
        if (!io.IsArrow) {
            if (k == KeyEscape) break;
            continue;
        }
        int top = Chat.TopLine;
        switch (k) {
            case keyHome: top = 1; break;
            case keyUp: top -= 1; break;
            case keyPgUp: case keyLeft: top -= Chat.WindowLines; break;
            case keyDown: top += 1; break;
            case keyEnd: top = newest; break;
            case keyPgDn: case keyRight: top += Chat.WindowLines; break;
            default: continue;
        }
        Chat.TopLine = static_cast<int16_t>(std::clamp(top, 1, std::max<int>(newest, 1)));
        FULLREDRAW();
    }
    io.IsArrow = 0;
    io.AllowArrow = savedArrow;
    Chat.TopLine = newest;
    FULLREDRAW();
}

// "/T name text": the first node whose caller has that name (blanks typed
// as "_") gets the text.
void PrivateMessage(const std::string& Line) {
    TBBSCore& s = S();
    std::string name = STRWORDGET(2, Line, ' ');
    std::replace(name.begin(), name.end(), '_', ' ');
    name = STRUPPER(name);
    const std::string text = FromWord(Line, 3);
    if (text.empty()) return;
    for (uint16_t n = 1; n <= BBSCFG.MaxNodes && !s.ShutDown; ++n) {
        CHATREC rec;
        // A free node keeps the handle of its last caller, who may be on
        // another node by now.
        if (!GETCHATRECORD(n, rec) || !rec.Active || STRUPPER(rec.Handle.str()) != name) continue;
        SEND_NODE_MESSAGE(NodeMsgTelePrivate, STRI2S(n) + ";" + text, 0);
        return;
    }
    SEND_NODE_MESSAGE(NodeMsgTeleNotice, STRI2S(s.NodeNum) + ";User " + name + " not found", 0);
}

void Names() {
    TBBSCore& s = S();
    TBBSIO& io = IO();
    TextScreen();
    io.OUTFULLLN(P(PromptNamesHeader));
    for (uint16_t n = 1; n <= BBSCFG.MaxNodes && !s.ShutDown; ++n) {
        CHATREC rec;
        if (!GETCHATRECORD(n, rec) || !rec.InChat) continue;
        RECCHATROOM room;
        std::memset(&room, 0, sizeof room);
        GETCHATROOM(s.RoomFile, rec.ChatRoom, room);
        io.PromptInfo[1] = rec.Handle.str();
        io.PromptInfo[2] = STRI2S(n);
        io.PromptInfo[3] = STRI2S(rec.ChatRoom);
        io.PromptInfo[4] = room.Topic.str();
        io.OUTFULLLN(P(PromptNamesLine));
    }
    io.OUTFULLLN(P(PromptNamesFooter));
    ScreenAgain();
}

void SetTopic(const std::string& Topic) {
    TBBSCore& s = S();
    s.RoomRec.Topic = Topic.substr(0, 40);
    PUTCHATROOM(s.RoomFile, s.CurrentRoom, s.RoomRec);
    SEND_NODE_MESSAGE(NodeMsgTeleEvent2, "0;Topic changed to \"" + s.RoomRec.Topic.str() + "\"",
                      s.CurrentRoom);
}

// Runs one "/" command; true when the caller leaves.
bool Command(std::string Line) {
    TBBSCore& s = S();
    const std::string word = STRUPPER(STRWORDGET(1, Line, ' '));
    const std::string text = FromWord(Line, 2);
    if (word == "/B") {
        if (!text.empty()) SEND_NODE_MESSAGE(NodeMsgTeleLine, "0;" + text, 0);
    } else if (word == "/CLEAR" || word == "/CLS") {
        ClearWindow();
    } else if (word == "/?") {
        TextScreen();
        IO().OUTFILE("telehelp", true, 0, false, true, true);
        ScreenAgain();
    } else if (word == "/SB" || word == "/SCROLL") {
        if (Chat.FullScreen) ScrollBack();
    } else if (word == "/QUIT" || word == "/Q") {
        return true;
    } else if (word == "/R" || word == "/REPLY") {
        if (Chat.ReplyTo.empty()) return false;
        const int at = STRWORDCOUNT(Line, ' ') >= 2 ? STRWORDPOS(2, Line, ' ') : 0;
        if (at > 0)
            Line.insert(static_cast<std::size_t>(at - 1), Chat.ReplyTo + " ");
        else
            Line += " " + Chat.ReplyTo;
        PrivateMessage(Line);
    } else if (word == "/ME" || word == "/EMOTE") {
        const std::size_t blank = Line.find(' ');
        const std::string action = blank == std::string::npos ? std::string() : Line.substr(blank + 1);
        if (!action.empty()) SEND_NODE_MESSAGE(NodeMsgTeleEvent1, "0;" + action, s.CurrentRoom);
    } else if (word == "/MSG" || word == "/T" || word == "/TELL") {
        PrivateMessage(Line);
    } else if (word == "/NAMES") {
        Names();
    } else if (word == "/JOIN") {
        const int64_t room = STRS2I(STRWORDGET(2, Line, ' '));
        if (room >= 1 && room <= ChatRoomCount) {
            CHANGE_ROOM(static_cast<uint8_t>(room));
            UPDATE_TOPIC();
        }
    } else if (word == "/WHO") {
        IO().OUTFULL("|CL");
        WHOSONLINE(false);
        ScreenAgain();
    } else if (word == "/TOPIC") {
        SetTopic(text);
    }
    return false;
}

void Enter() {
    TBBSCore& s = S();
    TBBSIO& io = IO();
    // Topics stay "None" in memory when the file cannot be read.
    std::memset(&s.RoomRec, 0, sizeof s.RoomRec);
    s.RoomRec.Topic = "None";
    CREATECHATROOMS(s.RoomFile);
    Chat = TNodeChatState{};
    Chat.FullScreen = s.User->ThisUser.NodeChat != 0 && io.Graphics == 1;
    SETNODEACTION(P(PromptNodeAction), true);
    s.NodeInfo.InChat = 1;
    s.NodeInfo.Available = 0;
    WriteNodeInfo();
    EmptyQueue();
    SEND_NODE_MESSAGE(NodeMsgTeleNotice, "0;" + Handle() + " has entered chat", 0);
    CHANGE_ROOM(1);
    ShowScreen();
    ClearWindow();
    s.NodeMsgAllowed = 0;
}

void Leave(uint8_t Available) {
    TBBSCore& s = S();
    s.NodeInfo.InChat = 0;
    s.NodeInfo.Available = Available;
    s.NodeMsgAllowed = 1;
    WriteNodeInfo();
    EmptyQueue();
    SEND_NODE_MESSAGE(NodeMsgTeleNotice, "0;" + Handle() + " has left chat", 0);
}

}  // namespace

void NODE_CHAT() {
    if (!HaveSession()) return;
    TBBSCore& s = S();
    TBBSIO& io = IO();
    const uint8_t available = s.NodeInfo.Available;
    const TGetKeyHook savedHook = io.GetKeyHook;
    void* const savedData = io.GetKeyHookData;
    Enter();
    io.GetKeyHook = GETKEYNODECHATFUNC;
    io.GetKeyHookData = nullptr;
    while (!s.ShutDown) {
        io.PromptInfo[1] = Handle();
        if (Chat.FullScreen)
            io.ANSIGOTOXY(1, static_cast<uint16_t>(Row(MarkInput)));
        else
            NewLine();
        io.OUTFULL(P(PromptInput));
        io.BUFFLUSH();
        const int col = CONSOLE ? CONSOLE->CursorX : 1;
        const uint8_t width = static_cast<uint8_t>(std::clamp(78 - col, 1, 255));
        const std::string line = io.GETINPUT(width, 250, Chat.FullScreen ? 19 : 11, "");
        if (s.ShutDown) break;
        if (!line.empty() && line[0] == '/') {
            io.GetKeyHook = nullptr;
            const bool quit = Command(line);
            io.GetKeyHook = GETKEYNODECHATFUNC;
            if (quit) break;
        } else if (!line.empty()) {
            SEND_NODE_MESSAGE(NodeMsgTeleLine, "0;" + line, s.CurrentRoom);
            if (!Chat.FullScreen) NewLine();
            GETKEYNODECHATFUNC(nullptr, true);
        }
    }
    io.GetKeyHook = savedHook;
    io.GetKeyHookData = savedData;
    Leave(available);
}

bool GETKEYNODECHATFUNC(void*, bool Force) {
    if (!HaveSession()) return false;
    TBBSCore& s = S();
    TBBSIO& io = IO();
    const int32_t now = TIMERSECONDS();
    if (now == LastPoll && !Force) return false;
    LastPoll = now;
    std::vector<RECNODEMESSAGE> msgs;
    if (s.TempPath.empty() || !TAKEALLNODEMESSAGES(s.TempPath, msgs) || msgs.empty()) return false;
    const uint8_t attr = CONSOLE ? CONSOLE->TextAttr : 7;
    const uint16_t col = CONSOLE ? CONSOLE->CursorX : 1;
    const uint16_t row = CONSOLE ? CONSOLE->CursorY : 1;
    int shown = 0;
    for (const RECNODEMESSAGE& msg : msgs) {
        if (s.ShutDown) break;
        // Kick and snoop act here as anywhere else; other kinds meant for
        // the menus have no place in the teleconference.
        if (NODECONTROLMESSAGE(msg.MsgType)) continue;
        if (ShowMessage(msg)) ++shown;
    }
    if (shown > 0) {
        if (Chat.FullScreen) {
            io.ANSIGOTOXY(col, row);
        } else if (!Force) {
            io.PromptInfo[1] = Handle();
            NewLine();
            io.OUTFULL(P(PromptInput));
        }
    }
    io.ANSICOLOR(attr);
    io.BUFFLUSH();
    return shown > 0;
}

void CHANGE_ROOM(uint8_t Room) {
    if (!HaveSession() || Room < 1 || Room > ChatRoomCount) return;
    TBBSCore& s = S();
    GETCHATROOM(s.RoomFile, Room, s.RoomRec);
    s.NodeInfo.ChatRoom = Room;
    s.CurrentRoom = Room;
    WriteNodeInfo();
    SEND_NODE_MESSAGE(NodeMsgTeleNotice,
                      STRI2S(s.NodeNum) + ";Now chatting in channel " + STRI2S(Room), 0);
}

void UPDATE_TOPIC() {
    if (!HaveSession() || !Chat.FullScreen) return;
    TBBSCore& s = S();
    TBBSIO& io = IO();
    const RECSCREENINFO& room = io.ScreenInfo[MarkRoom];
    const RECSCREENINFO& topic = io.ScreenInfo[MarkTopic];
    io.ANSIGOTOXY(room.X, room.Y);
    io.ANSICOLOR(static_cast<uint8_t>(room.A));
    io.OUTRAW(STRPADR(STRI2S(s.CurrentRoom), 2, ' '));
    io.ANSIGOTOXY(topic.X, topic.Y);
    io.ANSICOLOR(static_cast<uint8_t>(topic.A));
    const std::string text = s.RoomRec.Topic.str();
    const std::size_t shown = STRSTRIPPIPE(text).size();
    io.OUTPIPE(text + std::string(shown < 40 ? 40 - shown : 0, ' '));
}

void FULLREDRAW() {
    if (!HaveSession() || !Chat.FullScreen) return;
    TBBSIO& io = IO();
    io.OUTPIPE("|16");
    for (int i = 0; i <= Chat.WindowLines; ++i) {
        io.ANSIGOTOXY(1, static_cast<uint16_t>(Row(MarkFirstRow) + i));
        io.ANSICLREOL();
        const int line = Chat.TopLine + i;
        if (line >= 1 && line <= LineCount()) io.OUTPIPE(Chat.Scrollback[static_cast<std::size_t>(line - 1)]);
    }
}
