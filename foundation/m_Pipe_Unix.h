#pragma once
// The snoop channel between two nodes of one machine: a named FIFO. The
// watched node writes a copy of its output into its own FIFO; a watching
// node opens the same FIFO and reads.
//
// The FIFO is "kelvox_<node>" inside a folder of the BBS that the caller
// names (the same folder on both sides), never a guessable name in a
// world-writable folder. It is made with mode 0600, opened without following
// links and only used when it really is a FIFO, and writes never block: what
// nobody reads is dropped.

#include <cstdint>
#include <string>

class TPipeUnix {
public:
    // folder: where the FIFOs of this BBS live; client: this object reads
    // another node's pipe; node: the node whose pipe it opens.
    TPipeUnix(const std::string& folder, bool client, uint16_t node);
    virtual ~TPipeUnix();
    TPipeUnix(const TPipeUnix&) = delete;
    TPipeUnix& operator=(const TPipeUnix&) = delete;

    bool CREATEPIPE();
    bool WAITFORPIPE(int32_t timeout);
    // timeout in hundredths of a second
    bool CONNECTPIPE(int32_t timeout);
    bool DATAWAITING();
    void SENDTOPIPE(const void* data, int32_t length);
    void READFROMPIPE(void* buffer, int32_t size, int32_t& count);
    void DISCONNECT();

    // The FIFO's path for this object's node.
    std::string PipeName() const;

    uint16_t Node;
    uint8_t Connected = 0;
    uint8_t Client;

private:
    bool OpenFifo();

    std::string Folder;
    int Descriptor = -1;
};
