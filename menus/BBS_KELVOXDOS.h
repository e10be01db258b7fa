#pragma once
// BBS_KELVOXDOS: the sysop's DOS-like shell.
//
// This is the least form: the shell ends at once and shows nothing. The
// sysop shell replaces it.

void KELVOXDOS();
