#pragma once
// bbs_Ansi_Help: the hypertext help viewer TAnsiMenuHelp. A help file
// <name>.hlp holds topics "<keyword> NAME" ... "<end>"; a line may hold
// links "<link=TARGET>text</link>" to another topic, "@PREV" (back), "!"
// and a KPL script, or "[" command ";" data "]" groups of menu commands.
// The viewer draws a topic inside the window that the template display
// file marks with screen positions 1 (top-left) and 2 (bottom-right).

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int HelpMaxLines = 200;
inline constexpr int HelpMaxLinks = 10;
inline constexpr int HelpMaxHistory = 10;

class TAnsiMenuHelp {
public:
    TAnsiMenuHelp();  // CREATE
    virtual ~TAnsiMenuHelp();
    TAnsiMenuHelp(const TAnsiMenuHelp&) = delete;
    TAnsiMenuHelp& operator=(const TAnsiMenuHelp&) = delete;

    struct TLink {
        std::string Target;  // up to 20
        uint8_t Column = 0;  // from 1, in the line without colour codes and markup
        uint8_t Length = 0;
    };
    struct TLine {
        std::string Text;  // markup removed, colour codes kept
        std::vector<TLink> Links;
    };

    std::string FileName;  // the .hlp file
    std::string Keyword;   // up to 20
    std::vector<TLine> Lines;  // the topic, at most 200 lines

    // HelpName: the help file without ".hlp" (the theme's text folder is put
    // in front of a name without "/"), the template display file and the
    // first topic, separated by ";".
    void OPENHELP(const std::string& HelpName);
    // Loads the topic Keyword of FileName; true when it was found (its
    // "<end>" reached) and has a line.
    bool READKEYWORDDATA();
    // The line with its link markup removed.
    static std::string STRIPLINKS(const std::string& Line);
};
