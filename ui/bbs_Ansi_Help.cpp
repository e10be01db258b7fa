#include "ui/bbs_Ansi_Help.h"

TAnsiMenuHelp::TAnsiMenuHelp() = default;

TAnsiMenuHelp::~TAnsiMenuHelp() = default;

void TAnsiMenuHelp::OPENHELP(const std::string&) {}
