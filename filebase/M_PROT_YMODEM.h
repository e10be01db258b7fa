#pragma once
// M_PROT_YMODEM: YMODEM batch transfer (and YMODEM-G) over the XMODEM
// state machines: a file information block (block 0) before each file, an
// all-zero block 0 after the last.

#include <cstdint>
#include <string>
#include <vector>

#include "filebase/M_PROT_XMODEM.h"

class YMODEMPROTOCOL : public XMODEMPROTOCOL {
public:
    // The last argument has no effect.
    YMODEMPROTOCOL(TSocketBase* ASocket, bool Use1KBlocks, bool Streaming, uint16_t Unused = 0);
    ~YMODEMPROTOCOL() override;

    uint8_t YState = 0;
    std::string BatchFileName;
    int32_t AnnouncedSize = 0;
    bool HeaderSent = false;
    std::vector<uint8_t> HeaderBlock;  // 1029 bytes

    void PREPARETRANSMITPART() override;
    PROTOCOLSTATETYPE PROTOCOLTRANSMITPART() override;
    void PREPARERECEIVEPART() override;
    PROTOCOLSTATETYPE PROTOCOLRECEIVEPART() override;

    // Block errors + 1: true when there were too many.
    bool CHECKERRORS() { return COUNTERROR(); }

private:
    bool ACCEPTBLOCKZERO();
};
