#pragma once
// KPL_Objects: the objects a script makes in its class slots.

#include <memory>

#include "foundation/m_FileIO.h"
#include "foundation/m_Output.h"
#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuInput.h"

class TKplObject {
public:
    virtual ~TKplObject() = default;
};

class TKplBox final : public TKplObject {
public:
    TAnsiMenuBox Box;
};

class TKplInput final : public TKplObject {
public:
    TAnsiMenuInput Input;
};

class TKplImage final : public TKplObject {
public:
    TBUFFERIMAGEREC Image{};
};

class TKplFileBuffer final : public TKplObject {
public:
    TKplFileBuffer() : File(8192) {}
    ~TKplFileBuffer() override {
        if (File.Opened()) File.CLOSESTREAM();
    }
    TFileBuffer File;
};
