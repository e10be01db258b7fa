#pragma once
// BBS_NodeLink: the session as the node routines of BBS_NODEINFO see it.
// data/ builds below session/, so those routines reach the running session
// through the abstract TNodeInfoSession; TNodeLink forwards each member to
// the TBBSCore, TBBSIO or TBBSUser field or operation of the same name. The
// session makes one and registers it in NODEINFOSESSION while it lives.

#include "data/BBS_NODEINFO.h"

class TBBSCore;

class TNodeLink : public TNodeInfoSession {
public:
    explicit TNodeLink(TBBSCore& Core);

    uint8_t NodeNum() const override;
    CHATREC& NodeInfo() override;
    uint8_t ConnType() const override;
    uint16_t ServerML() const override;
    uint16_t ServerSL() const override;
    std::string TempPath() const override;
    bool ShutDown() const override;
    uint8_t& InNodeMsg() override;
    uint8_t& OnlineScan() override;
    uint32_t& OnlineScanTime() override;
    uint16_t& OnlineCount() override;
    TPipe* Pipe() override;

    std::string GETCONNTYPE(uint8_t Type) override;
    void LOGERROR(const std::string& Text) override;
    void CLOSESESSION(uint8_t Code) override;
    std::string GETPROMPT(uint16_t Num) override;

    const RECUSER& ThisUser() const override;
    bool ACCESS(const std::string& Condition) override;

    uint8_t Graphics() const override;
    std::string& PromptInfo(uint8_t Slot) override;
    void OUTFULL(const std::string& Text) override;
    void OUTFULLLN(const std::string& Text) override;
    void OUTRAW(const std::string& Text) override;
    void BUFFLUSH() override;
    std::string OUTYN(bool Value) override;
    uint8_t& AllowPause() override;
    uint16_t& PausePtr() override;
    uint16_t ScreenRows() const override;
    char MOREPROMPT() override;
    uint8_t INKEY(int32_t Milliseconds) override;
    void PURGEINPUTBUFFER() override;
    uint8_t ONEKEY(const std::string& Keys, bool Echo) override;
    uint8_t ONEKEYRANGE(const std::string& Keys, int32_t Low, int32_t High) override;
    int32_t RangeValue() const override;
    bool GETYN(const std::string& Question, bool Default) override;
    std::string GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode,
                         const std::string& Default) override;
    void GETSCREENIMAGE(TBUFFERIMAGEREC& Image) override;
    void REMOTERESTORE(const TBUFFERIMAGEREC& Image) override;

    void PAGEUSERFORCHAT(uint8_t Node) override;
    void OPENUSERCHAT(bool Split, bool Forced, uint8_t Node, const std::string& Name) override;

private:
    TBBSCore& Core;
};
