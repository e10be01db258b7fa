// The upgrade converter reads whatever an old installation left in its data
// folder: records of any bytes, files cut short. Each step must read them
// without a crash, write its new files with a whole number of records, and
// keep to the data folder. The input is up to seven parts, each led by a
// 16-bit length: users.dat, mbases.dat, the bases' last-read file,
// groups_g.dat, groups_f.dat, fbases.dat and the bases' file list. The
// bases' file names and folders are set here, so no record names a file
// outside the scratch folder.
// fuzz-links: upgrade

#include "upgrade/UPGRADE.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_parts.h"

namespace fs = std::filesystem;

namespace {

using fuzzparts::Part;
using fuzzparts::Write;

const fs::path& Folder() {
    static const fs::path Dir = fuzzparts::ScratchFolder("fuzz_upgrade");
    return Dir;
}

void PutPStr(std::string& Rec, size_t At, size_t Width, const std::string& Text) {
    Rec[At] = char(std::min(Text.size(), Width));
    Rec.replace(At + 1, Width, (Text + std::string(Width, '\0')).substr(0, Width));
}

// Each 640-byte record names the file Stem<k> in the scratch folder.
std::string Bases(std::string Raw, size_t NameAt, long PathAt, const std::string& Stem) {
    for (size_t at = 0, k = 0; at + 640 <= Raw.size(); at += 640, ++k) {
        std::string rec = Raw.substr(at, 640);
        if (rec[NameAt] != 0) PutPStr(rec, NameAt, 40, Stem + std::to_string(k % 4));
        if (PathAt >= 0) PutPStr(rec, size_t(PathAt), 80, Folder().string() + "/");
        Raw.replace(at, 640, rec);
    }
    return Raw;
}

size_t SizeOf(const fs::path& P) { return fs::exists(P) ? size_t(fs::file_size(P)) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const fs::path& d = Folder();
    Write(d / "users.dat", Part(Data, Size));
    Write(d / "mbases.dat", Bases(Part(Data, Size), 116, 157, "m"));
    const std::string lastread = Part(Data, Size);
    for (int k = 0; k < 4; ++k) Write(d / ("m" + std::to_string(k) + ".jlr"), lastread);
    const std::string groupsG = Part(Data, Size), groupsF = Part(Data, Size);
    Write(d / "groups_g.dat", groupsG);
    Write(d / "groups_f.dat", groupsF);
    Write(d / "fbases.dat", Bases(Part(Data, Size), 104, -1, "f"));
    const std::string list = Part(Data, Size);
    for (int k = 0; k < 4; ++k) Write(d / ("f" + std::to_string(k) + ".dir"), list);

    TUpgradeRun run;
    run.DataPath = d.string() + "/";
    // The steps' progress lines are of no use here.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    uint8_t user[1536];
    for (int32_t n = 1; n <= 3; ++n) READUSERRECORD(run, n, user);
    UPDATELASTREAD(run);
    UPDATEGROUPS110(run);
    CREATEFILEINDEXES(run);
    // New files hold whole records, and only the files of this folder are
    // renamed.
    if (SizeOf(d / "groups_g.dat.upg") != groupsG.size() / 63 * 67) std::abort();
    if (SizeOf(d / "groups_f.dat.upg") != groupsF.size() / 63 * 67) std::abort();
    for (int k = 0; k < 4; ++k) {
        const fs::path dfx = d / ("f" + std::to_string(k) + ".dfx.upg");
        if (fs::exists(dfx) && SizeOf(dfx) != list.size() / 121 * 8) std::abort();
    }
    for (const auto& [from, to] : run.Renames)
        if (from.compare(0, run.DataPath.size(), run.DataPath) != 0 ||
            to.compare(0, run.DataPath.size(), run.DataPath) != 0)
            std::abort();
    for (const auto& e : fs::directory_iterator(d)) fs::remove_all(e.path());
    return 0;
}
