/*
 * Declares the RAR viewer, whose fields keep the last header read and the place of the next one
 * between calls.
 */
#pragma once
// M_ARCHIVE_RAR: lists RAR 4 and RAR 5 archives from their block headers.

#include "filebase/M_ARCHIVE.h"

class TArcViewerRAR : public TArchiveViewer {
public:
    TArcViewerRAR(const std::string& Path, int32_t BufSize);
    void FINDFIRST(TArchiveSearchRec& Rec) override;
    void FINDNEXT(TArchiveSearchRec& Rec) override;

private:
    uint8_t Signature[8] = {};
    // RAR 4 block header
    uint16_t HEAD_CRC = 0;
    uint8_t HEAD_TYPE = 0;
    uint16_t HEAD_FLAGS = 0;
    uint16_t HEAD_SIZE = 0;
    // RAR 4 file header
    uint32_t PACK_SIZE = 0, UNP_SIZE = 0, FILE_CRC = 0, FTIME = 0, ATTR = 0;
    uint8_t HOST_OS = 0, UNP_VER = 0, METHOD = 0;
    uint16_t NAME_SIZE = 0;
    // RAR 5 block header
    uint32_t HeadCRC5 = 0, HeadSize5 = 0, HeadType5 = 0, HeadFlags5 = 0;
    uint32_t ExtraSize5 = 0, DataSize5 = 0, FileFlags5 = 0;

    // Offset of the block to read next; -1 before FINDFIRST and after the last entry.
    int64_t NextHeader = -1;
    bool Rar5 = false;
    // Set by READVINT and kept until FINDFIRST, or NEXT5 after an extra record, clears it.
    bool BadNumber = false;

    uint32_t READVINT();
    // Both leave Rec.Name empty when no file block follows.
    void NEXT4(TArchiveSearchRec& Rec);
    void NEXT5(TArchiveSearchRec& Rec);
    uint32_t READEXTRATIME(int64_t At);
};
