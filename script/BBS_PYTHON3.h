#pragma once
// BBS_PYTHON3: runs Python scripts (".kpy") in the node through the Python
// library (LIB_PYTHON3), with the modules kelvox_bbs (the BBS's services)
// and kelvox_error (the script's standard error, collected and shown to the
// caller after the run). Runs nest up to four deep; each level keeps 20
// class slots, the handles of the message bases and file lists a script
// opens. See docs/python.md.

#include <cstdint>
#include <string>

// Python3: the Python 3 library, else Python 2.7 (not available: the
// caller sees that Python cannot be initialised). Script: the script name
// (".kpy" added when it has no extension) followed by its arguments.
void EXECUTEPYTHONSCRIPT(bool Python3, const std::string& Script);

// The file a script name stands for: the current theme's scripts folder,
// then the theme its scripts fall back to, then the default theme's when
// the theme asks for it, else the name as it stands. A name with a "/" is
// used as it stands.
std::string FINDPYTHONSCRIPT(const std::string& Name);

// Class slots of the current run level. Kinds: 1 an open message base, 2
// any other object (an open file list).
inline constexpr uint8_t ClassMsgBase = 1;
inline constexpr uint8_t ClassOther = 2;
class TScriptObject {
public:
    virtual ~TScriptObject() = default;
};
// The first free slot 1..20 marked with Kind and holding Object (which the
// slot then owns); -1 when all are taken (Object is then freed).
int32_t GETCLASSSLOT(uint8_t Kind, TScriptObject* Object);
bool VALIDATECLASS(int32_t Slot, uint8_t Kind);
// The object of a slot of that kind; null for another kind or a free slot.
TScriptObject* CLASSOBJECT(int32_t Slot, uint8_t Kind);
// Frees the slot's object when its kind is Kind (any kind for -1).
void FREECLASSSLOT(int32_t Slot, int32_t Kind);
void DISPOSECLASSSTACK();
// The nesting depth of running scripts, 0 when none runs.
uint16_t PYTHONDEPTH();
