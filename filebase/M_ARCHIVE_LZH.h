#pragma once
// M_ARCHIVE_LZH: lists LZH/LHA archives with headers of levels 0, 1 and 2.

#include "filebase/M_ARCHIVE.h"

class TArcViewerLZH : public TArchiveViewer {
public:
    TArcViewerLZH(const std::string& Path, int32_t BufSize);
    void FINDFIRST(TArchiveSearchRec& Rec) override;
    void FINDNEXT(TArchiveSearchRec& Rec) override;

private:
    uint8_t Header[21] = {};   // the base header being read
    int64_t NextHeader = 0;
    std::string FileName;      // from the extended headers
    std::string FolderName;
};
