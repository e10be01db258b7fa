#include "ui/BBS_Edit_Ansi.h"

TEditorANSI::TEditorANSI(TBBSCore* Session, const std::string&, TAnsiBuffer& Text)
    : Owner(Session), Buffer(Text) {}

TEditorANSI::~TEditorANSI() = default;

bool TEditorANSI::EDIT() { return false; }

bool EDITANSIFILE(bool, bool, const std::string&) { return false; }
