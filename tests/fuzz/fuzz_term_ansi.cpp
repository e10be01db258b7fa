// Whatever bytes a caller's screen is sent (ANSI art, door output, a remote
// host through the outbound telnet) must never crash the emulator, hang it,
// or make the console write outside its shadow.
// fuzz-links: foundation

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "foundation/m_Output.h"
#include "foundation/m_Term_Ansi.h"

namespace {
int DevNull() {
    static int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto con = std::make_unique<TOutput>(true, DevNull());
    // The first bytes choose what the terminal layer may have set: the
    // caller's screen size, a scrolling window, UTF-8 and plain text modes.
    int cols = 40 + data[0] % 121;
    int rows = 24 + data[1] % 37;
    con->ScreenWidth = cols;
    con->ScreenHeight = rows;
    con->LineWidth = static_cast<uint16_t>(cols);
    con->ScreenBottom = static_cast<uint16_t>(rows);
    con->WinBot = static_cast<uint8_t>(rows);
    con->UTF8Output = data[2] & 1;
    con->NoPositioning = (data[2] >> 1) & 1;
    if (data[2] & 4) {
        int top = 1 + data[3] % rows;
        int bot = top + (data[3] >> 4) % (rows - top + 1);
        con->SETWINDOW(1, static_cast<uint8_t>(top), static_cast<uint8_t>(cols), static_cast<uint8_t>(bot),
                       data[2] & 8);
    }
    TTermAnsi term(con.get());
    auto img = std::make_unique<TBUFFERIMAGEREC>();
    for (size_t i = 4; i < size; i++) {
        term.PROCESS(data[i]);
        Check(term.Params.size() <= 255);
        Check(con->CursorX <= con->LineWidth && con->CursorY <= con->WinBot);
        if (!con->NoPositioning) Check(con->CursorX >= 1 && con->CursorY >= 1);
        // Now and then a pop-up saves and restores a rectangle.
        if (data[i] == 0xFA && i + 4 < size) {
            con->GETSCREENIMAGE(data[i + 1], data[i + 2], data[i + 3], data[i + 4], *img);
            con->PUTSCREENIMAGE(*img);
        }
    }
    // Whatever happened, the fields after the shadow are intact.
    Check(con->WriteEnabled == 1 && con->UTF8Output == (data[2] & 1));
    Check(con->NoPositioning == ((data[2] >> 1) & 1));
    return 0;
}
