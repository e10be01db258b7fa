#pragma once
// BBS_CFG_FILEBASE: the file base editor (fbases.dat): the list, the form
// of one base and the global edit of tagged bases. Every record can be
// edited, tagged, deleted and reset; a missing fbases.dat is not made here.

#include <string>

#include "data/BBS_RECORDS.h"

// Edit: the editor, result empty. Select mode: the permanent indexes of
// the tagged bases (or the highlighted one) joined by ",".
std::string CONFIGURATION_FILEBASEEDITOR(bool Edit);
// The form of one base; slashes in the FTP Name become "_".
void EDITFILEBASE(RECFILEBASE& Base);
