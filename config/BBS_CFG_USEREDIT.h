#pragma once
// BBS_CFG_USEREDIT: the user editor: the list of users.dat and the paged
// form of one account.

#include <string>

#include "data/BBS_RECORDS.h"

// The user list until Escape: typing searches, Enter edits the user under
// the bar (refused while the user is on line), Ctrl-N adds a user.
void CONFIGURATION_USEREDITOR();
// The form of one account, edited in place; when anything changed the sysop
// is asked "Save changes?" and a no puts the record back as it came.
// Writing it is the caller's.
void CONFIGURATION_EDITUSER(RECUSER& User);
// Asks for a new account's names and password and appends it; false when
// the sysop gave up or it could not be written.
bool CREATEUSER();
// Handle and real name without blanks at either end or control bytes,
// each filling in for the other when empty.
void CLEANUSERNAMES(RECUSER& User);
