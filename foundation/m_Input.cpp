#include "foundation/m_Input.h"

// Out of line so the class has one home for its virtual table.
TInput::~TInput() = default;

TInput* KEYBOARD = nullptr;
