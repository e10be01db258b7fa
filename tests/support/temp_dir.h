#pragma once
// A fresh folder under the system's temp folder for one test, removed with
// the object.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
public:
    // Base: the folder to make it in, the system's temp folder by default
    // (another one for a test that needs a second file system).
    explicit TempDir(const std::string& Prefix = "kvx-test",
                     const std::filesystem::path& Base = std::filesystem::temp_directory_path()) {
        std::string tmpl = (Base / (Prefix + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        Path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing separator, as the records store folders.
    std::string Slash() const { return Path.string() + "/"; }
    std::filesystem::path operator/(const std::string& Name) const { return Path / Name; }
    std::string File(const std::string& Name) const { return (Path / Name).string(); }

    std::filesystem::path Path;
};
