#pragma once
// M_ARCHIVE_ZIP: lists a ZIP file from its central directory.

#include "filebase/M_ARCHIVE.h"

class TArcViewerZip : public TArchiveViewer {
public:
    TArcViewerZip(const std::string& Path, int32_t BufSize);
    void FINDFIRST(TArchiveSearchRec& Rec) override;
    void FINDNEXT(TArchiveSearchRec& Rec) override;

private:
    uint8_t Header[46] = {};   // the central directory file header being read
    int64_t NextHeader = -1;
    void GETHEADER(TArchiveSearchRec& Rec);
};
