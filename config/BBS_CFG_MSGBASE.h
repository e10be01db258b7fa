#pragma once
// BBS_CFG_MSGBASE: the message base editor (mbases.dat): the list with its
// commands, the form of one base and the global edit of tagged bases.
// Record 1 is the local e-mail base; it is made in an empty list and is
// never tagged, deleted, reset or moved.

#include <string>

#include "data/BBS_RECORDS.h"

// Edit: the editor, result empty. Select mode: the permanent indexes of
// the tagged bases (or the highlighted one) joined by ",".
std::string CONFIGURATION_MESSAGEBASEEDITOR(bool Edit);
// The form of one base. A changed Path or File Name moves the base's files
// when the sysop agrees; a failed move puts every file back and keeps the
// old Path and File Name.
void EDITMESSAGEBASE(RECMESSAGEBASE& Base);
// Moves the seven files of a base from Old to New (Path + File Name each);
// at a failure the files already moved go back. True when all moved.
bool MOVEBASEFILES(const std::string& Old, const std::string& New);
