#pragma once
// BBS_CFG_ARCHIVE: the archiver list of archive.dat and the archiver form.

#include <string>

#include "data/BBS_RECORDS.h"

void CONFIGURATION_ARCHIVEEDITOR();
void EDITARCHIVE(RECARCHIVE& Archive);
// The name of an operating system choice as a 7-character column.
std::string CFGOSNAME(uint8_t OS);
