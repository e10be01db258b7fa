// What a caller's client sends kis is the first outside input the system
// meets: the decoder must take any bytes, however they are split over
// receives, answer each negotiation with at most one reply, never let more
// data out than came in, and keep the terminal type and window size within
// what the node may be given. The same bytes sent in one piece and in the
// pieces the input chooses must decode alike.
// fuzz-links: kis

#include "platform/kis/KIS_Telnet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const TKisTelnet& T) {
    if (T.TermType.size() > TKisTelnet::MaxTermType) std::abort();
    for (char c : T.TermType)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > '~') std::abort();
    if ((T.Width == 0) != (T.Height == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    // The first byte chooses the receive sizes (1 to 16 bytes each, or all
    // at once) of the split run.
    const std::size_t step = Data[0] % 17;
    const uint8_t* in = Data + 1;
    const std::size_t n = Size - 1;

    TKisTelnet whole;
    std::string start = whole.Start();
    std::string data1, reply1;
    whole.Receive(in, n, data1, reply1);
    Check(whole);
    if (data1.size() > n) std::abort();
    // Each three-byte negotiation gets at most one three-byte answer and,
    // when it turns the terminal type on, one six-byte request for it: a
    // client that turns it off and on again is asked again each time.
    if (reply1.size() > 3 * n) std::abort();

    TKisTelnet split;
    split.Start();
    std::string data2, reply2;
    for (std::size_t at = 0; at < n;) {
        const std::size_t take = step == 0 ? n - at : std::min(step, n - at);
        split.Receive(in + at, take, data2, reply2);
        Check(split);
        at += take;
    }
    if (data1 != data2 || reply1 != reply2) std::abort();
    if (whole.TermType != split.TermType || whole.Width != split.Width || whole.Height != split.Height ||
        whole.SizeReports != split.SizeReports || whole.Settled() != split.Settled())
        std::abort();

    // Output for the client: what goes out decodes, by a peer in the same
    // modes, back to the bytes the node sent.
    std::string out;
    whole.Send(in, n, out);
    std::string back;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(out[i]);
        if (b == 255) {
            if (i + 1 >= out.size() || static_cast<uint8_t>(out[i + 1]) != 255) std::abort();
            ++i;
        } else if (b == '\r' && !whole.BinaryOut()) {
            if (i + 1 >= out.size() || (out[i + 1] != '\n' && out[i + 1] != '\0')) std::abort();
            if (out[i + 1] == '\0') ++i;
        }
        back += static_cast<char>(b);
    }
    if (back != std::string(reinterpret_cast<const char*>(in), n)) std::abort();
    return 0;
}
