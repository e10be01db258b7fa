// Uploaded archives are outside input: the ZIP, RAR and LZH readers must
// list any bytes without a crash or a hang. Every reader runs on every
// input; each entry must move the reader forward, so a listing never has
// more entries than the file has bytes.
// fuzz-links: filebase

#include "filebase/M_ARCHIVE.h"
#include "filebase/M_ARCHIVE_LZH.h"
#include "filebase/M_ARCHIVE_RAR.h"
#include "filebase/M_ARCHIVE_ZIP.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string FileName;

const std::string& File()
{
    if (FileName.empty()) {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        char tmpl[64];
        std::snprintf(tmpl, sizeof tmpl, "%s/fuzz_archive.XXXXXX", base);
        int fd = ::mkstemp(tmpl);
        if (fd < 0) std::abort();
        ::close(fd);
        FileName = tmpl;
        std::atexit([] { std::filesystem::remove(FileName); });
    }
    return FileName;
}

void Walk(TArchiveViewer& Arc, size_t Size)
{
    TArchiveSearchRec rec;
    Arc.FINDFIRST(rec);
    size_t count = 0;
    while (!rec.Name.empty()) {
        if (rec.Name.size() > 255 || ++count > Size + 1) std::abort();
        Arc.FINDNEXT(rec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FILE* f = std::fopen(File().c_str(), "wb");
    if (!f) std::abort();
    if (Size > 0 && std::fwrite(Data, 1, Size, f) != Size) std::abort();
    std::fclose(f);
    GETARCHIVETYPE(File());
    TArcViewerZip zip(File(), 16384);
    Walk(zip, Size);
    TArcViewerRAR rar(File(), 8192);
    Walk(rar, Size);
    TArcViewerLZH lzh(File(), 8192);
    Walk(lzh, Size);
    return 0;
}
