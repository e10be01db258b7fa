#pragma once
// The process's screen. On Unix it is the terminal on standard output
// (TOutputLinux); TOutput is the name the rest of the system uses.

#include "foundation/m_Output_Linux.h"

class TOutput : public TOutputLinux {
public:
    using TOutputLinux::TOutputLinux;
    ~TOutput() override;
};

// The process's console, created at start-up and freed last; null in
// programs and tests that have none.
extern TOutput* CONSOLE;
