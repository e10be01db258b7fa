#pragma once
// The process's keyboard. On Unix it is the terminal on standard input
// (TInputLinux); TInput is the name the rest of the system uses.

#include "foundation/m_Input_Linux.h"

class TInput : public TInputLinux {
public:
    using TInputLinux::TInputLinux;
    ~TInput() override;
};

// The process's keyboard, created at start-up; null in programs and tests
// that have none.
extern TInput* KEYBOARD;
