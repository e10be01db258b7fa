#pragma once
// What a console writes, caught in an in-memory file instead of a terminal.

#include <sys/mman.h>
#include <unistd.h>

#include <string>

class OutputCapture {
public:
    OutputCapture() : fd_(memfd_create("console", 0)) {}
    ~OutputCapture() { close(fd_); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    int fd() const { return fd_; }

    // Everything written since the last call.
    std::string Take() {
        std::string all;
        off_t end = lseek(fd_, 0, SEEK_CUR);
        all.resize(static_cast<std::size_t>(end - taken_));
        if (!all.empty() && pread(fd_, all.data(), all.size(), taken_) < 0) all.clear();
        taken_ = end;
        return all;
    }

private:
    int fd_;
    off_t taken_ = 0;
};
