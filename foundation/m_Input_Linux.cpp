#include "foundation/m_Input_Linux.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cstring>
#include <initializer_list>

#include "foundation/m_Charset.h"

const char ALTKEYSTR[39] = "qwertyuiopasdfghjklzxcvbnm1234567890-=";
const uint8_t ALTCODESTR[38] = {
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,   // q w e r t y u i o p
    30,  31,  32,  33,  34,  35,  36,  37,  38,        // a s d f g h j k l
    44,  45,  46,  47,  48,  49,  50,                  // z x c v b n m
    120, 121, 122, 123, 124, 125, 126, 127, 128, 129,  // 1 2 3 4 5 6 7 8 9 0
    130, 131,                                          // - =
};

TInputLinux::TInputLinux(int inFd, int outFd) : InFd(inFd) {
    Connected = 1;
    struct winsize ws {};
    DelIsBackspace = (ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) ? 1 : 0;
}

TInputLinux::~TInputLinux() = default;

int TInputLinux::PollInput(int timeoutMs) {
    struct pollfd p {};
    p.fd = InFd;
    p.events = POLLIN;
    int r = poll(&p, 1, timeoutMs);
    // A signal (the hang-up, a shutdown request) ends the wait as "nothing
    // yet", so the waiter can look at the session's shutdown flag.
    if (r < 0 && errno == EINTR) return 0;
    if (r < 0 || (r > 0 && (p.revents & POLLNVAL))) return -1;
    // A hang-up counts as readable: the read that follows finds the end.
    return r > 0 ? 1 : 0;
}

bool TInputLinux::RecvByte(uint8_t& b) {
    if (Waiting == 0) {
        RingWrite %= kInputRingSize;
        RingRead = RingWrite;
        ssize_t n;
        do n = read(InFd, Ring + RingWrite, static_cast<std::size_t>(kInputRingSize - RingWrite));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) Connected = 0;
            return false;
        }
        if (n == 0) {
            Connected = 0;  // readable yet empty: the caller hung up
            return false;
        }
        Waiting = static_cast<int32_t>(n);
        RingWrite = (RingWrite + static_cast<int32_t>(n)) % kInputRingSize;
    }
    b = Ring[RingRead];
    RingRead = (RingRead + 1) % kInputRingSize;
    Waiting--;
    return true;
}

char TInputLinux::TTYRECVCHAR() {
    uint8_t b = 0;
    return RecvByte(b) ? static_cast<char>(b) : 0;
}

bool TInputLinux::SYSKEYPRESSED() {
    if (Waiting > 0) return true;
    int r = PollInput(0);
    if (r < 0) Connected = 0;
    return r > 0;
}

bool TInputLinux::KEYWAIT(uint32_t ms) {
    if (!QueueEmpty() || Waiting > 0) return true;
    int r = PollInput(ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms));
    if (r < 0) Connected = 0;
    return r > 0;
}

bool TInputLinux::KEYPRESSED() { return !QueueEmpty() || SYSKEYPRESSED(); }

void TInputLinux::PUSHKEY(char ch) {
    int32_t next = (QueueWrite + 1) % kKeyQueueSize;
    if (next == QueueRead) return;  // full: the key is dropped
    Queue[QueueWrite] = ch;
    QueueWrite = next;
}

void TInputLinux::PUSHEXT(uint8_t code) {
    // Both halves or neither: a lone 0 would turn the next key into a code.
    int32_t used = (QueueWrite - QueueRead + kKeyQueueSize) % kKeyQueueSize;
    if (used + 2 > kKeyQueueSize - 1) return;
    PUSHKEY(0);
    PUSHKEY(static_cast<char>(code));
}

char TInputLinux::POPKEY() {
    if (QueueEmpty()) return 0;
    char c = Queue[QueueRead];
    QueueRead = (QueueRead + 1) % kKeyQueueSize;
    return c;
}

void TInputLinux::PURGEINPUTDATA() {
    while (!QueueEmpty()) POPKEY();
    while (Connected && SYSKEYPRESSED()) {
        READKEY();
        while (!QueueEmpty()) POPKEY();
    }
}

std::string TInputLinux::TAKETYPEDAHEAD() {
    std::string keys;
    while (!QueueEmpty()) keys += POPKEY();
    while (Connected && SYSKEYPRESSED()) {
        const char c = READKEY();
        if (MouseReported) {
            MouseReported = false;
            continue;
        }
        if (!Connected) break;
        keys += c;
        while (!QueueEmpty()) keys += POPKEY();
    }
    return keys;
}

void TInputLinux::GIVEBACK(const std::string& Keys) {
    if (Keys.empty()) return;
    std::string all = Keys;
    while (!QueueEmpty()) all += POPKEY();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == 0 && i + 1 < all.size())
            PUSHEXT(static_cast<uint8_t>(all[++i]));
        else
            PUSHKEY(all[i]);
    }
}

uint8_t TInputLinux::FALTKEY(char ch) const {
    const char* p = ch ? std::strchr(ALTKEYSTR, ch) : nullptr;
    return p ? ALTCODESTR[p - ALTKEYSTR] : 0;
}

bool TInputLinux::NextByte(uint8_t& b, uint32_t ms) {
    if (!Connected) return false;
    // Only bytes count here, not queued keys: the wait must never end in a
    // read that blocks.
    if (Waiting == 0) {
        int r = PollInput(static_cast<int>(ms));
        if (r < 0) Connected = 0;
        if (r <= 0) return false;
    }
    return RecvByte(b);
}

void TInputLinux::DecodeMouse() {
    uint8_t b, x, y;
    if (!NextByte(b) || !NextByte(x) || !NextByte(y)) return;
    uint8_t button = b & 71;
    uint8_t col = static_cast<uint8_t>(x - 32);
    uint8_t row = static_cast<uint8_t>(y - 32);
    switch (button) {
    case 3:
        ReleaseX = col;
        ReleaseY = row;
        Released = 1;
        MouseReported = true;
        break;
    case 64:
        PUSHEXT(keyUp);
        break;
    case 65:
        PUSHEXT(keyDown);
        break;
    default:
        PressButton = button;
        PressX = col;
        PressY = row;
        Released = 0;
        MouseReported = true;
        break;
    }
}

namespace {
// ESC [ <letter>: the one-letter forms.
uint8_t CsiLetterKey(uint8_t c) {
    switch (c) {
    case 'A': return keyUp;
    case 'B': return keyDown;
    case 'C': return keyRight;
    case 'D': return keyLeft;
    case 'H': return keyHome;
    case 'F': case 'K': return keyEnd;
    case 'I': case 'V': return keyPgUp;
    case 'G': case 'U': return keyPgDn;
    case '@': case 'L': return keyInsert;
    case 'W': return keyF11;
    case 'X': return keyF12;
    case 'i': return keyShiftF11;
    case 'j': return keyShiftF12;
    case 'u': return keyCtrlF11;
    case 'v': return keyCtrlF12;
    default: break;
    }
    if (c >= 'N' && c <= 'T') return static_cast<uint8_t>(keyF2 + (c - 'N'));
    if (c == 'Y' || c == 'Z') return static_cast<uint8_t>(keyShiftF1 + (c - 'Y'));
    if (c >= 'a' && c <= 'h') return static_cast<uint8_t>(keyShiftF1 + 2 + (c - 'a'));
    if (c >= 'k' && c <= 't') return static_cast<uint8_t>(keyCtrlF1 + (c - 'k'));
    return 0;
}

// ESC [ d1 d2 ~: 1 when the pair is known (code 0 = known but no key).
bool CsiPairKey(uint8_t d1, uint8_t d2, uint8_t& code) {
    static const struct {
        char d1, d2;
        uint8_t code;
    } pairs[] = {
        {'1', '1', 0},       {'1', '2', keyF2},     {'1', '3', 0},         {'1', '4', 0},
        {'1', '5', keyF5},   {'1', '7', keyF6},     {'1', '8', keyF7},     {'1', '9', keyF8},
        {'2', '0', keyF9},   {'2', '1', keyF10},    {'2', '3', keyF11},    {'2', '4', keyF12},
        {'2', '5', 86},      {'2', '6', 87},        {'2', '8', 88},        {'2', '9', 89},
        {'3', '1', 90},      {'3', '2', 91},        {'3', '3', 92},        {'3', '4', 93},
    };
    for (const auto& p : pairs) {
        if (p.d1 == d1 && p.d2 == d2) {
            code = p.code;
            return true;
        }
    }
    return false;
}
}  // namespace

void TInputLinux::DecodeEscape() {
    uint8_t b;
    if (!NextByte(b)) {
        PUSHKEY(27);  // nothing followed: the Escape key itself
        return;
    }
    if (b == 10) {
        PUSHKEY(10);
        return;
    }
    if (uint8_t alt = FALTKEY(static_cast<char>(b))) {
        PUSHEXT(alt);
        return;
    }
    auto passOn = [this](std::initializer_list<uint8_t> bytes) {
        PUSHKEY(27);
        for (uint8_t x : bytes) PUSHKEY(static_cast<char>(x));
    };
    uint8_t c;
    if (b == 'O') {
        if (!NextByte(c)) return;
        switch (c) {
        case 'A': PUSHEXT(keyUp); break;
        case 'B': PUSHEXT(keyDown); break;
        case 'C': PUSHEXT(keyRight); break;
        case 'D': PUSHEXT(keyLeft); break;
        case 'F': PUSHEXT(keyEnd); break;
        case 'H': PUSHEXT(keyHome); break;
        case 'P': case 'Q': case 'R': case 'S': PUSHEXT(static_cast<uint8_t>(keyF1 + (c - 'P'))); break;
        default: passOn({b, c}); break;
        }
        return;
    }
    if (b != '[') {
        passOn({b});
        return;
    }
    if (!NextByte(c)) return;
    if (uint8_t key = CsiLetterKey(c)) {
        PUSHEXT(key);
        return;
    }
    uint8_t d, e;
    switch (c) {
    case '[':
        if (!NextByte(d)) return;
        if (d >= 'A' && d <= 'E')
            PUSHEXT(static_cast<uint8_t>(keyF1 + (d - 'A')));
        else
            passOn({b, c, d});
        return;
    case '4': case '5': case '6':
        if (!NextByte(d)) return;  // the "~", dropped
        PUSHEXT(c == '4' ? keyEnd : c == '5' ? keyPgUp : keyPgDn);
        return;
    case '1': case '2': case '3': {
        if (!NextByte(d)) return;
        if (d == '~') {
            PUSHEXT(c == '1' ? keyHome : c == '2' ? keyInsert : keyDelete);
            return;
        }
        uint8_t code;
        if (!CsiPairKey(c, d, code)) {
            passOn({b, c, d});
            return;
        }
        if (!NextByte(e)) return;  // the closing "~", dropped
        if (code) PUSHEXT(code);
        return;
    }
    case 'M':
        DecodeMouse();
        return;
    default:
        passOn({b, c});
        return;
    }
}

void TInputLinux::DecodeUTF8(uint8_t Lead) {
    int more = Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : 1;
    uint32_t cp = Lead & (Lead >= 0xF0 ? 0x07u : Lead >= 0xE0 ? 0x0Fu : 0x1Fu);
    bool valid = Lead >= 0xC2 && Lead <= 0xF4;
    while (more-- > 0) {
        uint8_t b = 0;
        if (!NextByte(b, 50)) {
            valid = false;
            break;
        }
        if ((b & 0xC0) != 0x80) {
            // Not a continuation: the sequence ends, and this byte starts
            // what comes next.
            PUSHKEY('?');
            if (b == 27)
                DecodeEscape();
            else if (b >= 0x80)
                DecodeUTF8(b);
            else
                PUSHKEY(static_cast<char>(b));
            return;
        }
        cp = cp << 6 | (b & 0x3Fu);
    }
    PUSHKEY(static_cast<char>(valid ? UNICODE_TO_CP437(cp) : '?'));
}

char TInputLinux::READKEY() {
    MouseReported = false;
    if (!QueueEmpty()) return POPKEY();
    if (!Connected) return 0;
    if (Waiting == 0 && !SYSKEYPRESSED()) {
        const int r = PollInput(-1);
        if (r < 0) Connected = 0;
        if (r <= 0) return 0;  // interrupted by a signal: no key
    }
    uint8_t c;
    if (!Connected || !RecvByte(c)) return 0;
    if (c == 27)
        DecodeEscape();
    else if (c >= 0x80 && UTF8Input)
        DecodeUTF8(c);
    else if (c == 127) {
        if (DelIsBackspace)
            PUSHKEY(8);
        else
            PUSHEXT(keyDelete);
    } else
        PUSHKEY(static_cast<char>(c));
    return POPKEY();
}

bool TInputLinux::READEXTCODE(uint8_t& Code) {
    Code = 0;
    if (MouseReported) {
        MouseReported = false;
        return true;
    }
    if (!KEYWAIT(ExtendedCodeMs)) return false;
    Code = static_cast<uint8_t>(READKEY());
    return Connected != 0;
}
