// Help files are written by hand: any text must load as a topic without a
// crash, and the topic must stay within the viewer's capacity (200 lines,
// 10 links a line, links inside their line).
// fuzz-links: ui

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/m_Strings.h"
#include "ui/bbs_Ansi_Help.h"

namespace {

std::string TempFile() {
    char name[] = "/tmp/kelvox-fuzz-help-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = TempFile();
    const std::string in(reinterpret_cast<const char*>(data), size);
    // The first line names the wanted topic; the rest is the help file.
    const std::size_t nl = in.find('\n');
    const std::string wanted = nl == std::string::npos ? in : in.substr(0, nl);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    if (nl != std::string::npos) std::fwrite(in.data() + nl + 1, 1, in.size() - nl - 1, f);
    std::fclose(f);
    TAnsiMenuHelp help;
    help.FileName = file;
    help.Keyword = wanted;
    const bool found = help.READKEYWORDDATA();
    if (found && help.Lines.empty()) std::abort();
    if (help.Lines.size() > HelpMaxLines) std::abort();
    for (const auto& line : help.Lines) {
        if (line.Text.size() > 255 || line.Links.size() > HelpMaxLinks) std::abort();
        for (const auto& link : line.Links)
            if (link.Column < 1 || link.Target.empty() || link.Target.size() > 20 ||
                link.Column + link.Length - 1 > 255)
                std::abort();
    }
    (void)TAnsiMenuHelp::STRIPLINKS(in);
    return 0;
}
