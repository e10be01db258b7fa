#include "menus/BBS_USERCHAT.h"

#include <algorithm>
#include <string>

#include "data/BBS_DATABASE.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Output_Linux.h"
#include "foundation/m_Strings.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

namespace {

// Theme prompts of the user chat.
constexpr uint16_t PromptWhichNode = 479;
constexpr uint16_t PromptCannotPage = 480;
constexpr uint16_t PromptBreakIn = 481;
constexpr uint16_t PromptPaging = 482;
constexpr uint16_t PromptChatBegins = 483;
constexpr uint16_t PromptChatEnds = 484;

constexpr uint8_t EndByte = 255;
constexpr uint8_t NoKey = 255;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeyCtrlR = 18;
constexpr int32_t KeyWaitMs = 200;
constexpr std::size_t LineWidth = 79;

bool HaveSession() { return SESSION && SESSION->IO && SESSION->User; }
TBBSCore& S() { return *SESSION; }
TBBSIO& IO() { return *SESSION->IO; }
std::string P(uint16_t Num) { return SESSION->GETPROMPT(Num); }

std::string ChatFile(uint16_t Node) { return BBSCFG.DataPath.str() + "userchat." + STRI2S(Node); }

void WriteNodeInfo() {
    int32_t code = 0;
    WRITENODESTATUS(S().NodeNum, S().NodeInfo, code);
}

// The two byte streams of one chat: keys typed here go out, keys typed on
// the other node come in and are read from the start of the file.
struct TChatFiles {
    TBinFile Out;
    TBinFile In;
    int64_t InPos = 0;
    bool Forced = false;
    bool Ended = false;

    void Send(uint8_t Key) {
        if (Out.IsOpen() && IOSEEK(Out, Out.FileSize())) IOWRITE(Out, &Key);
    }
    // The next byte from the other node; false when none has come.
    bool Receive(uint8_t& Key) {
        if (!In.IsOpen() || In.FileSize() <= InPos) return false;
        if (!IOSEEK(In, InPos) || !IOREAD(In, &Key)) return false;
        ++InPos;
        return true;
    }
    // The next key of either side: false when the chat ends. Keys typed here
    // are sent at once.
    bool Next(uint8_t& Key, bool& Remote, bool KeepLocal(uint8_t)) {
        while (!S().ShutDown && !Ended) {
            if (Receive(Key)) {
                if (Key == EndByte) return false;
                Remote = true;
                return true;
            }
            Key = IO().INKEY(KeyWaitMs);
            if (Key == NoKey) continue;
            Remote = false;
            if (!KeepLocal(Key)) Send(Key);
            return true;
        }
        return false;
    }
    // Escape typed here ends the chat on both sides, unless this side was
    // forced into it; from the other side it is only a key.
    bool Escape(uint8_t Key, bool Remote) {
        if (Key != KeyEscape || Remote || Forced) return false;
        Send(EndByte);
        Ended = true;
        return true;
    }
};

bool SendsEverything(uint8_t) { return false; }
// Ctrl-R only redraws this screen.
bool KeepsRedraw(uint8_t Key) { return Key == KeyCtrlR; }

// Control bytes other than the chat's own keys would move the cursor behind
// the chat's back.
bool Printable(uint8_t Key) { return Key >= 32 && Key != EndByte; }

std::string Colour(uint8_t Pipe) { return "|" + STRZERO(Pipe); }

void LineChat(TChatFiles& F) {
    TBBSIO& io = IO();
    std::string line;
    uint8_t key;
    bool remote = false;
    io.BUFFLUSH();
    while (F.Next(key, remote, SendsEverything)) {
        io.OUTPIPE(Colour(remote ? S().Theme.ChatColor1 : S().Theme.ChatColor2));
        if (F.Escape(key, remote)) break;
        if (key == KeyBackspace) {
            if (!line.empty()) {
                io.OUTBS(1, true);
                line.pop_back();
            }
        } else if (key == KeyEnter) {
            line.clear();
            io.OUTRAWLN("");
        } else if (Printable(key)) {
            line += static_cast<char>(key);
            if (line.size() <= LineWidth) {
                io.OUTRAW(std::string(1, static_cast<char>(key)));
            } else {
                // The 80th character is not on screen yet: the last word
                // moves down with it, or without a blank it is dropped.
                std::string rest;
                STRWRAP(line, rest, static_cast<int>(LineWidth));
                if (!rest.empty()) io.OUTBS(static_cast<int32_t>(rest.size() - 1), true);
                io.OUTRAWLN("");
                line = rest;
                io.OUTRAW(line);
            }
        }
        io.BUFFLUSH();
    }
}

// One side's window of the split chat.
struct TChatWindow {
    uint16_t X1 = 1, Y1 = 1, X2 = 1, Y2 = 1;
    uint8_t Attr = 7;
    uint16_t Col = 1, Row = 1;
    std::string Line;

    void Reset(const RECTEMPLATECOORD& TopLeft, const RECTEMPLATECOORD& BottomRight) {
        X1 = std::max<uint16_t>(TopLeft.X, 1);
        Y1 = std::max<uint16_t>(TopLeft.Y, 1);
        X2 = std::max(BottomRight.X, X1);
        Y2 = std::max(BottomRight.Y, Y1);
        Attr = TopLeft.Attr;
        Col = X1;
        Row = Y1;
        Line.clear();
    }
    void Place() {
        IO().ANSIGOTOXY(Col, Row);
        IO().ANSICOLOR(Attr);
    }
    // Blanks the window from its last row up; the first row then shows
    // Kept, and the next row is the one below it.
    void StartAgain(const std::string& Kept) {
        for (uint16_t r = Y2; r >= Y1 && r > 0; --r) {
            IO().ANSIGOTOXY(X1, r);
            IO().OUTRAW(std::string(X2 - X1 + 1u, ' '));
        }
        IO().ANSIGOTOXY(X1, Y1);
        IO().OUTRAW(Kept);
        Row = Y1;
    }
    void Key(uint8_t K) {
        TBBSIO& io = IO();
        if (K == KeyBackspace) {
            if (Col > X1) {
                io.OUTBS(1, true);
                --Col;
                if (!Line.empty()) Line.pop_back();
            }
        } else if (K == KeyEnter) {
            Col = X1;
            if (Row >= Y2) StartAgain(Line);
            ++Row;
            Line.clear();
            io.ANSIGOTOXY(Col, Row);
        } else if (Printable(K)) {
            io.OUTRAW(std::string(1, static_cast<char>(K)));
            ++Col;
            Line += static_cast<char>(K);
            if (Col > X2) Wrap();
        }
    }
    void Wrap() {
        TBBSIO& io = IO();
        std::string rest;
        STRWRAP(Line, rest, X2 - X1 + 1);
        io.OUTBS(static_cast<int32_t>(rest.size()), true);
        if (Row >= Y2) StartAgain(Line);
        ++Row;
        io.ANSIGOTOXY(X1, Row);
        Line = rest;
        io.OUTRAW(Line);
        Col = CONSOLE ? CONSOLE->CursorX : static_cast<uint16_t>(X1 + Line.size());
    }
};

void SplitChat(TChatFiles& F, const std::string& Name) {
    TBBSCore& s = S();
    TBBSIO& io = IO();
    TChatWindow own, other;
    bool lastRemote = true;
    auto redraw = [&] {
        s.READTEMPLATE("userchat", true);
        io.PromptInfo[1] = Name;
        io.PromptInfo[2] = s.User->ThisUser.Handle.str();
        io.OUTFILE("userchat", false, 0, false, false, true);
        io.OUTFULL(s.Template.Texts[1]);
        own.Reset(s.Template.Coords[3], s.Template.Coords[4]);
        other.Reset(s.Template.Coords[1], s.Template.Coords[2]);
        other.Place();
        lastRemote = true;
        io.BUFFLUSH();
    };
    redraw();
    uint8_t key;
    bool remote = false;
    while (F.Next(key, remote, KeepsRedraw)) {
        if (!remote && key == KeyCtrlR) {
            redraw();
            continue;
        }
        TChatWindow& w = remote ? other : own;
        if (remote != lastRemote) {
            w.Place();
            lastRemote = remote;
        }
        if (F.Escape(key, remote)) break;
        w.Key(key);
        io.BUFFLUSH();
    }
    // What follows the chat starts on a screen of its own, not over the
    // windows (where a line end on the last row would scroll them).
    io.ANSICOLOR(7);
    io.ANSICLEAR();
}

}  // namespace

void PAGEUSERFORCHAT(uint8_t Node) {
    if (!HaveSession()) return;
    TBBSCore& s = S();
    TBBSIO& io = IO();
    if (Node == 0) Node = ASKNODENUMBER(P(PromptWhichNode));
    if (Node == 0 || s.ShutDown) return;
    CHATREC rec;
    if (!GETCHATRECORD(Node, rec) || Node == s.NodeNum || !rec.Active || !rec.Available) {
        // The menu's next clear screen would wipe the refusal unread.
        io.OUTFULLLN(P(PromptCannotPage));
        io.PAUSESCREEN();
        return;
    }
    uint8_t kind = NodeMsgChatAsk;
    if (s.User->ACCESS(BBSCFG.SysopACS.str()) && io.GETYN(P(PromptBreakIn), false))
        kind = NodeMsgChatForce;
    if (s.ShutDown) return;
    FILEERASE(ChatFile(Node));
    FILEERASE(ChatFile(s.NodeNum));
    io.PromptInfo[1] = rec.Handle.str();
    io.PromptInfo[2] = STRI2S(Node);
    io.OUTFULLLN(P(PromptPaging));
    SEND_NODE_MESSAGE(kind, STRI2S(Node) + ";" + STRI2S(io.Graphics == 1 ? 1 : 0), 0);
    // The paging message stays until a key; the answer opens the chat
    // from this key wait as from any other.
    io.PAUSESCREEN();
}

void OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name) {
    if (!HaveSession()) return;
    TBBSCore& s = S();
    TBBSIO& io = IO();
    const RecTemplateData savedTemplate = s.Template;
    io.OUTFULLLN(P(PromptChatBegins));
    TChatFiles f;
    f.Forced = Forced;
    f.Out.Assign(ChatFile(Node));
    f.In.Assign(ChatFile(s.NodeNum));
    // Neither side empties a file: keys the other side typed before this one
    // opened are still there to read.
    bool created = false;
    IOOPENCREATE(f.Out, 1, fmRWDenyNone, created);
    IOOPENCREATE(f.In, 1, fmRWDenyNone, created);
    // Nobody else may page this node into a second chat meanwhile.
    const uint8_t available = s.NodeInfo.Available;
    s.NodeInfo.Available = 0;
    WriteNodeInfo();

    if (Split)
        SplitChat(f, Name);
    else
        LineChat(f);
    if (s.ShutDown) f.Send(EndByte);

    f.Out.Close();
    f.In.Close();
    FILEERASE(ChatFile(Node));
    FILEERASE(ChatFile(s.NodeNum));
    s.NodeInfo.Available = available;
    WriteNodeInfo();
    s.InputTimer = TIMERSECONDS();
    io.OUTPIPE("|16|07");
    io.OUTFULLLN(P(PromptChatEnds));
    // What comes next (the menu's clear screen, the screen a node message
    // put aside) would wipe it unread.
    if (!s.ShutDown) io.PAUSESCREEN();
    s.Template = savedTemplate;
}
