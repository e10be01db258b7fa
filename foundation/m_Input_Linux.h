#pragma once
// The raw keyboard on Unix: bytes of standard input, with the escape
// sequences of terminals turned into PC key codes (character 0 and a scan
// code for an extended key) and mouse reports into the mouse fields.

#include <unistd.h>

#include <cstdint>
#include <string>

// Extended key codes (the byte after a character 0).
enum : uint8_t {
    keyF1 = 59, keyF2, keyF3, keyF4, keyF5, keyF6, keyF7, keyF8, keyF9, keyF10,
    keyHome = 71, keyUp = 72, keyPgUp = 73, keyLeft = 75, keyRight = 77, keyEnd = 79,
    keyDown = 80, keyPgDn = 81, keyInsert = 82, keyDelete = 83,
    keyShiftF1 = 84, keyCtrlF1 = 94,
    keyF11 = 133, keyF12 = 134, keyShiftF11 = 135, keyShiftF12 = 136, keyCtrlF11 = 137, keyCtrlF12 = 138,
};

extern const char ALTKEYSTR[39];
extern const uint8_t ALTCODESTR[38];

constexpr int kInputRingSize = 256;
constexpr int kKeyQueueSize = 128;
constexpr uint32_t ExtendedCodeMs = 100;

class TInputLinux {
public:
    // Keys are read from inFd; the window size that decides DelIsBackspace is
    // asked of outFd. The programs use standard input and output.
    explicit TInputLinux(int inFd = STDIN_FILENO, int outFd = STDOUT_FILENO);
    virtual ~TInputLinux();
    TInputLinux(const TInputLinux&) = delete;
    TInputLinux& operator=(const TInputLinux&) = delete;

    char READKEY();
    // The code that follows a 0 from READKEY. A decoded key has it queued
    // already; after a NUL from the caller the next byte is waited for only
    // ExtendedCodeMs, so a lone NUL (or a cut sequence, which gives a 0 with
    // nothing queued) is dropped instead of blocking the node. A mouse
    // report gives code 0. False when no code came.
    bool READEXTCODE(uint8_t& Code);
    bool KEYPRESSED();
    bool KEYWAIT(uint32_t ms);
    void PURGEINPUTDATA();
    // Every key typed so far, taken out of the input (an extended key as a
    // 0 and its code; mouse reports are dropped), and put back in front of
    // what was typed since: a pause waits for a key typed after it was
    // shown, and the keys typed before it go to what comes next.
    std::string TAKETYPEDAHEAD();
    void GIVEBACK(const std::string& Keys);
    void PUSHKEY(char ch);
    void PUSHEXT(uint8_t code);
    char POPKEY();
    char TTYRECVCHAR();
    bool SYSKEYPRESSED();
    uint8_t FALTKEY(char ch) const;

    uint8_t ReleaseX = 0;
    uint8_t ReleaseY = 0;
    uint8_t PressButton = 0;
    uint8_t PressX = 0;
    uint8_t PressY = 0;
    // The last mouse report was the release of the button (else a press).
    uint8_t Released = 0;
    uint8_t DelIsBackspace = 0;
    uint8_t Connected = 1;
    // The terminal sends UTF-8: each character becomes its CP437 byte.
    uint8_t UTF8Input = 0;

private:
    // The next byte of the ring, reading when it is empty; false when none came.
    bool RecvByte(uint8_t& b);
    // Waits up to ms for one more byte of a sequence.
    bool NextByte(uint8_t& b, uint32_t ms = 10);
    bool QueueEmpty() const { return QueueRead == QueueWrite; }
    // Readiness of the input descriptor: 1 readable, 0 not, -1 failed.
    int PollInput(int timeoutMs);
    void DecodeEscape();
    void DecodeUTF8(uint8_t Lead);
    void DecodeMouse();

    int InFd;
    uint8_t Ring[kInputRingSize] = {};
    int32_t Waiting = 0;
    int32_t RingWrite = 0;
    int32_t RingRead = 0;
    char Queue[kKeyQueueSize] = {};
    int32_t QueueWrite = 0;
    int32_t QueueRead = 0;
    // The last READKEY decoded a mouse press or release (nothing queued).
    bool MouseReported = false;
};
