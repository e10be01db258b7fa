#include "ui/BBS_Ansi_CfgCommon.h"

#include <vector>

#include "ui/BBS_Ansi_MenuBox.h"
#include "ui/BBS_Ansi_MenuForm.h"
#include "ui/BBS_Ansi_Schemes.h"

char GETCOMMANDOPTION(uint8_t Top, const std::string& Options, int16_t Theme) {
    struct Option {
        char Key;
        std::string Text;
    };
    std::vector<Option> options;
    std::size_t at = 0;
    while (at < Options.size() && options.size() < 15) {
        std::size_t end = Options.find('|', at);
        if (end == std::string::npos) end = Options.size();
        const std::string entry = Options.substr(at, end - at);
        if (entry.size() >= 2 && entry[1] == '-') options.push_back({entry[0], entry.substr(2, 25)});
        at = end + 1;
    }
    if (options.empty()) return 27;
    TAnsiMenuBox box;
    TAnsiMenuForm form;
    SETTHEMEBOX(&box, &form, nullptr, nullptr, nullptr, Theme);
    form.HelpWidth = 0;
    box.OPEN(28, Top, 54, static_cast<int16_t>(Top + options.size() + 1));
    for (std::size_t n = 0; n < options.size(); ++n) {
        const char k = options[n].Key;
        const char hot = k >= 'a' && k <= 'z' ? static_cast<char>(k - 32) : k;
        const auto row = static_cast<uint8_t>(Top + 1 + n);
        form.ADDNONE(hot, std::string(" ") + k + " " + options[n].Text, 29, row, 29, row, 25, "");
    }
    const char hot = form.EXECUTE(true);
    box.CLOSE();
    for (const Option& o : options)
        if ((o.Key >= 'a' && o.Key <= 'z' ? static_cast<char>(o.Key - 32) : o.Key) == hot) return o.Key;
    return 27;
}
