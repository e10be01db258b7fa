#pragma once
// Node pipes for snooping. On Unix a named FIFO (TPipeUnix); TPipe is the
// name the rest of the system uses.

#include "foundation/m_Pipe_Unix.h"

class TPipe : public TPipeUnix {
public:
    using TPipeUnix::TPipeUnix;
    ~TPipe() override;
};
