/*
 * Gives the node routines a way into the running session without their knowing its types. Members
 * that return a plain value hand back a copy, while those that return a reference hand out the
 * session's own field, so an assignment through one changes the session at once. The link keeps
 * nothing but its reference to the core and looks up User and IO through it on each call, so these
 * objects must exist before a member that uses them is called. The chat calls leave through
 * SESSIONLINKS, and the screen image comes from the console.
 */
#include "session/BBS_NodeLink.h"

#include <algorithm>

#include "foundation/m_Output.h"
#include "session/BBS_Core.h"
#include "session/BBS_IO.h"
#include "session/BBS_User.h"

// No field of the core is read here, so the link can be made before the core has its User and IO
// objects.
TNodeLink::TNodeLink(TBBSCore& Core_) : Core(Core_) {}

uint8_t TNodeLink::NodeNum() const { return Core.NodeNum; }
CHATREC& TNodeLink::NodeInfo() { return Core.NodeInfo; }
uint8_t TNodeLink::ConnType() const { return Core.ConnType; }
uint16_t TNodeLink::ServerML() const { return Core.ServerML; }
uint16_t TNodeLink::ServerSL() const { return Core.ServerSL; }
std::string TNodeLink::TempPath() const { return Core.TempPath; }
bool TNodeLink::ShutDown() const { return Core.ShutDown != 0; }
uint8_t& TNodeLink::InNodeMsg() { return Core.InNodeMsg; }
uint8_t& TNodeLink::OnlineScan() { return Core.OnlineScan; }
uint32_t& TNodeLink::OnlineScanTime() { return Core.OnlineScanTime; }
uint16_t& TNodeLink::OnlineCount() { return Core.OnlineCount; }
TPipe* TNodeLink::Pipe() { return Core.Pipe; }

std::string TNodeLink::GETCONNTYPE(uint8_t Type) { return Core.GETCONNTYPE(Type); }
void TNodeLink::LOGERROR(const std::string& Text) { Core.LOGERROR(Text); }
void TNodeLink::CLOSESESSION(uint8_t Code) { Core.CLOSESESSION(Code); }
std::string TNodeLink::GETPROMPT(uint16_t Num) { return Core.GETPROMPT(Num); }

const RECUSER& TNodeLink::ThisUser() const { return Core.User->ThisUser; }

bool TNodeLink::ACCESS(const std::string& Condition) { return Core.User->ACCESS(Condition); }

uint8_t TNodeLink::Graphics() const { return Core.IO->Graphics; }
std::string& TNodeLink::PromptInfo(uint8_t Slot) {
    // A slot above 20 is taken as 20, so a request for slot 25 reaches the entry of slot 20 and
    // stays inside the table.
    return Core.IO->PromptInfo[std::min<uint8_t>(Slot, 20)];
}
void TNodeLink::OUTFULL(const std::string& Text) { Core.IO->OUTFULL(Text); }
void TNodeLink::OUTFULLLN(const std::string& Text) { Core.IO->OUTFULLLN(Text); }
void TNodeLink::OUTRAW(const std::string& Text) { Core.IO->OUTRAW(Text); }
void TNodeLink::BUFFLUSH() { Core.IO->BUFFLUSH(); }
std::string TNodeLink::OUTYN(bool Value) { return Core.IO->OUTYN(Value); }
uint8_t& TNodeLink::AllowPause() { return Core.IO->AllowPause; }
uint16_t& TNodeLink::PausePtr() { return Core.IO->PausePtr; }
uint16_t TNodeLink::ScreenRows() const { return Core.IO->ScreenRows; }
char TNodeLink::MOREPROMPT() { return Core.IO->MOREPROMPT(); }
uint8_t TNodeLink::INKEY(int32_t Milliseconds) { return Core.IO->INKEY(Milliseconds); }
void TNodeLink::PURGEINPUTBUFFER() { Core.IO->PURGEINPUTBUFFER(); }
uint8_t TNodeLink::ONEKEY(const std::string& Keys, bool Echo) { return Core.IO->ONEKEY(Keys, Echo); }
uint8_t TNodeLink::ONEKEYRANGE(const std::string& Keys, int32_t Low, int32_t High) {
    return Core.IO->ONEKEYRANGE(Keys, Low, High);
}
int32_t TNodeLink::RangeValue() const { return Core.IO->RangeValue; }
bool TNodeLink::GETYN(const std::string& Question, bool Default) {
    return Core.IO->GETYN(Question, Default);
}
std::string TNodeLink::GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                                const std::string& Default) {
    return Core.IO->GETINPUT(Width, MaxLen, Mode, Default);
}

void TNodeLink::GETSCREENIMAGE(TBUFFERIMAGEREC& Image) {
    // Without a console the image is overwritten with an empty one, so that it does not keep what
    // an earlier call left in it.
    if (!CONSOLE) {
        Image = TBUFFERIMAGEREC{};
        return;
    }
    // The area stops one column short of the width but takes the full height: a screen of 80 by 25
    // is read from 1,1 to 79,25.
    CONSOLE->GETSCREENIMAGE(1, 1, static_cast<uint8_t>(Core.IO->ScreenCols - 1),
                            static_cast<uint8_t>(Core.IO->ScreenRows), Image);
}

void TNodeLink::REMOTERESTORE(const TBUFFERIMAGEREC& Image) { Core.IO->REMOTERESTORE(Image); }

void TNodeLink::PAGEUSERFORCHAT(uint8_t Node) {
    SESSIONLINKS->PageUserForChat(Node);
}

void TNodeLink::OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name) {
    SESSIONLINKS->OpenUserChat(Split, Forced, Node, Name);
}
