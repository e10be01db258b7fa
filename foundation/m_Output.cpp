#include "foundation/m_Output.h"

// Out of line so the class has one home for its virtual table.
TOutput::~TOutput() = default;

TOutput* CONSOLE = nullptr;
