/*
 * Puts a scripted session behind the global NODEINFOSESSION pointer, so that the node routines can
 * run without a real caller. What they show or ask for is appended to the log vectors, and their
 * questions are answered from deques that a test fills beforehand. An empty deque gives a fixed
 * default, so an unscripted question does not block. The state getters return references to plain
 * fields, which the test and the routines therefore share. The constructor registers the object
 * and the destructor clears the pointer, so the lives of two sessions must not overlap.
 */
#pragma once
// A stand-in session for the node routines: it records what they show and
// answers their questions from scripted queues.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "data/BBS_NODEINFO.h"
#include "foundation/m_Output_Linux.h"
#include "foundation/m_Pipe.h"
#include "foundation/m_Strings.h"

namespace nodeinfo_test {

class FakeSession : public TNodeInfoSession {
public:
    FakeSession() {
        std::memset(&Info, 0, sizeof Info);
        std::memset(&User, 0, sizeof User);
        NODEINFOSESSION = this;
    }
    // Clears the pointer whichever session it holds, so a second session still alive would be
    // unregistered too.
    ~FakeSession() override { NODEINFOSESSION = nullptr; }

    // --- state the tests set and read
    uint8_t Node = 1;
    CHATREC Info;
    RECUSER User;
    uint8_t Conn = 0;
    std::string Temp;
    bool Down = false;
    uint8_t InMsg = 0, Scan = 0;
    uint32_t ScanTime = 0;
    uint16_t Count = 0;
    std::unique_ptr<TPipe> OwnPipe;
    uint8_t Gfx = 1;
    // Slots 1 to 20 match the prompt codes; slot 0 only catches numbers out of range.
    std::string Info20[21];
    uint8_t Pause = 0;
    uint16_t PauseLine = 1, Rows = 24;
    int32_t Range = -1;
    bool SeeInvisible = false;

    std::vector<std::string> Shown;  // every text, "|&n" codes filled in
    std::vector<std::string> Raw;    // OUTRAW texts
    std::vector<std::string> Errors;
    std::vector<std::string> Calls;  // chat, close, restore, purge ...
    // The value of InMsg at each OUTFULL call. MOREPROMPT and GETYN add to Shown alone, so the
    // indexes of the two lists part once one of them has run.
    std::vector<uint8_t> InMsgWhileShowing;
    int Flushes = 0;

    // --- scripted answers; an empty queue gives Enter, "" or false
    std::deque<std::pair<uint8_t, int32_t>> RangeKeys;  // key, RangeValue
    std::deque<uint8_t> Keys;
    std::deque<std::string> Lines;
    std::deque<bool> YesNo;
    std::deque<char> More;
    std::deque<uint8_t> InKeys;

    // Prompt n is "P<n>" with its values; a few carry their own layout.
    std::string GETPROMPT(uint16_t Num) override {
        switch (Num) {
            case 139: return "P139 |&1 |&2 |&3 |&4 |&5 |&6 |&7 |&8";
            case 268: return "P268 |&1";
            case 145: return "RP Reply or page?";
            case 148: return "P148 |&1 |&2";
            default: return "P" + std::to_string(Num);
        }
    }

    // Codes run |&1 to |&9, |&0 for slot 10, then letters: slot 11 is |&A and slot 20 is |&J ('A'
    // + 20 - 11). The loop counts down, so a slot text that itself holds the code of a lower slot
    // is filled in by a later turn.
    std::string Fill(std::string text) {
        for (int n = 20; n >= 1; --n) {
            std::string code = n <= 9 ? "|&" + std::to_string(n)
                               : n == 10 ? "|&0"
                                         : "|&" + std::string(1, char('A' + n - 11));
            text = STRREPLACE(text, code, Info20[n]);
        }
        return text;
    }

    uint8_t NodeNum() const override { return Node; }
    CHATREC& NodeInfo() override { return Info; }
    uint8_t ConnType() const override { return Conn; }
    uint16_t ServerML() const override { return 400; }
    uint16_t ServerSL() const override { return 65535; }
    std::string TempPath() const override { return Temp; }
    bool ShutDown() const override { return Down; }
    uint8_t& InNodeMsg() override { return InMsg; }
    uint8_t& OnlineScan() override { return Scan; }
    uint32_t& OnlineScanTime() override { return ScanTime; }
    uint16_t& OnlineCount() override { return Count; }
    // The session keeps ownership; the result is null until a test sets OwnPipe.
    TPipe* Pipe() override { return OwnPipe.get(); }

    std::string GETCONNTYPE(uint8_t Type) override { return "CT" + std::to_string(Type); }
    void LOGERROR(const std::string& Text) override { Errors.push_back(Text); }
    // Sets Down as well, so ShutDown() answers true from here on, as after a real hang-up.
    void CLOSESESSION(uint8_t Code) override {
        Down = true;
        Calls.push_back("close " + std::to_string(Code));
    }

    const RECUSER& ThisUser() const override { return User; }
    // The condition is logged but not evaluated; SeeInvisible alone decides the answer.
    bool ACCESS(const std::string& Condition) override {
        Calls.push_back("access " + Condition);
        return SeeInvisible;
    }

    uint8_t Graphics() const override { return Gfx; }
    std::string& PromptInfo(uint8_t Slot) override { return Info20[Slot <= 20 ? Slot : 0]; }
    void OUTFULL(const std::string& Text) override {
        Shown.push_back(Fill(Text));
        InMsgWhileShowing.push_back(InMsg);
    }
    // Only whole lines advance PauseLine, and MOREPROMPT sets it back to 1. This lets a test
    // follow paging against Rows.
    void OUTFULLLN(const std::string& Text) override {
        OUTFULL(Text);
        ++PauseLine;
    }
    void OUTRAW(const std::string& Text) override { Raw.push_back(Text); }
    void BUFFLUSH() override { ++Flushes; }
    std::string OUTYN(bool Value) override { return Value ? "Yes" : "No"; }
    uint8_t& AllowPause() override { return Pause; }
    uint16_t& PausePtr() override { return PauseLine; }
    uint16_t ScreenRows() const override { return Rows; }
    char MOREPROMPT() override {
        Shown.push_back("MORE");
        PauseLine = 1;
        return Take(More, 'Y');
    }
    // 255 stands for no key waiting, unlike the Enter (13) that ONEKEY falls back to.
    uint8_t INKEY(int32_t) override { return Take(InKeys, uint8_t(255)); }
    void PURGEINPUTBUFFER() override { Calls.push_back("purge"); }
    uint8_t ONEKEY(const std::string& K, bool) override {
        Calls.push_back("onekey " + K);
        return Take(Keys, uint8_t(13));
    }
    // K must hold at least one character, as substr(1) throws on an empty string. The log has the
    // length of K and then K without its first character: "\rQ" with 1 to 5 gives "range 2Q 1..5".
    // Range is stored before the key is returned, so RangeValue() belongs to the latest call.
    uint8_t ONEKEYRANGE(const std::string& K, int32_t Low, int32_t High) override {
        Calls.push_back("range " + std::to_string(K.size()) + K.substr(1) + " " + std::to_string(Low) +
                        ".." + std::to_string(High));
        auto a = Take(RangeKeys, std::make_pair(uint8_t(13), int32_t(-1)));
        Range = a.second;
        return a.first;
    }
    int32_t RangeValue() const override { return Range; }
    bool GETYN(const std::string& Question, bool Default) override {
        Shown.push_back(Fill(Question) + (Default ? " [Y]" : " [N]"));
        return Take(YesNo, Default);
    }
    std::string GETINPUT(uint8_t Width, uint8_t MaxLen, uint8_t Mode, const std::string&) override {
        Calls.push_back("input " + std::to_string(Width) + " " + std::to_string(MaxLen) + " " +
                        std::to_string(Mode));
        return Take(Lines, std::string());
    }
    void GETSCREENIMAGE(TBUFFERIMAGEREC& Image) override {
        Image.CursorX = 42;  // a mark to find again on restore
        Calls.push_back("save");
    }
    void REMOTERESTORE(const TBUFFERIMAGEREC& Image) override {
        Calls.push_back("restore " + std::to_string(Image.CursorX));
    }
    void PAGEUSERFORCHAT(uint8_t N) override { Calls.push_back("page " + std::to_string(N)); }
    void OPENUSERCHAT(bool Split, bool Forced, uint8_t N, const std::string& Name) override {
        Calls.push_back("chat split=" + std::to_string(Split) + " forced=" + std::to_string(Forced) +
                        " " + std::to_string(N) + " " + Name);
    }

private:
    // T is deduced from the default, so callers cast it to the element type, as in uint8_t(13).
    // The front entry is copied before pop_front destroys it.
    template <class Q, class T>
    static T Take(Q& q, T dflt) {
        if (q.empty()) return dflt;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace nodeinfo_test
