#pragma once
// BBS_CFG_ARCHIVE: the archiver list editor.

void CONFIGURATION_ARCHIVEEDITOR();
