#include "foundation/m_Pipe.h"

// Out of line so the class has one home for its virtual table.
TPipe::~TPipe() = default;
