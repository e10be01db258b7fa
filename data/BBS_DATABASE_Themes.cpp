/*
 * Loads, saves and lists themes kept as theme.ini files in folders below BBSCFG.ThemePath, and
 * reads the SAUCE record at the end of a file. One table, ThemeKeys, ties each ini key to a byte
 * offset in RECTHEME, and GETTHEME and SAVETHEME both walk it, so the two directions can't
 * disagree about a key's place or type. GETTHEMELIST calls GETTHEME for each folder and turns the
 * themes that load into sortable text entries. The SAUCE part stands apart from the themes:
 * READSAUCEINFO gives the font name in upper case, the form GETFONTTYPE compares against.
 */
#include "data/BBS_DATABASE.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "data/BBS_COMMON.h"
#include "data/BBS_NODEINFO.h"
#include "foundation/LIB_CRYPTO_HASH.h"
#include "foundation/LIB_CRYPTO_KDF.h"
#include "foundation/LIB_CRYPTO_SHA512.h"
#include "foundation/Lib_IniFile.h"
#include "foundation/m_CRC.h"
#include "foundation/m_DateTime.h"
#include "foundation/m_Output.h"
#include "foundation/m_StringList.h"
#include "foundation/m_Strings.h"

// ===== Themes and SAUCE records ===============================================

namespace {

// One theme.ini key and the RECTHEME bytes it fills.
enum class ThemeKeyKind : uint8_t { Byte, Word, Bool, Text };

// One row of the table. Rows are filled by position with brace lists, so a change in member order
// must be carried into the helpers in ThemeKeys.
struct ThemeKey {
    std::string Section;
    std::string Key;
    ThemeKeyKind Kind;
    // GETTHEME and SAVETHEME add this to the address of the record and access raw bytes there, so
    // Kind must agree with the real type of the field.
    std::size_t Offset;    // into RECTHEME
    int32_t Default = 0;   // numbers and Booleans
    int32_t Min = 0;
    int32_t Max = 255;     // a key without a stated range still fits its byte
    // Counts characters without the length byte in front of them: a width of 40 covers 41 bytes of
    // the record. It can't exceed 255, as the length is one byte.
    std::size_t Width = 0; // text capacity
};

// Every key, in the order SAVETHEME writes them.
const std::vector<ThemeKey>& ThemeKeys() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls cost nothing.
    static const std::vector<ThemeKey> keys = [] {
        std::vector<ThemeKey> k;
        // Width must equal the declared capacity of the field, since PutText cuts by this number
        // and not by the field itself.
        auto text = [&](const char* sec, const char* key, std::size_t off, std::size_t width) {
            k.push_back({sec, key, ThemeKeyKind::Text, off, 0, 0, 0, width});
        };
        // Without min and max the whole range of a byte is allowed, as for the Format, Size, X and
        // Y keys of the bars.
        auto byte = [&](const std::string& sec, const std::string& key, std::size_t off,
                        int32_t def, int32_t min = 0, int32_t max = 255) {
            k.push_back({sec, key, ThemeKeyKind::Byte, off, def, min, max, 0});
        };
        auto flag = [&](const std::string& sec, const char* key, std::size_t off, bool def) {
            k.push_back({sec, key, ThemeKeyKind::Bool, off, def ? 1 : 0, 0, 1, 0});
        };
#define T(field) offsetof(RECTHEME, field)
        text("Info", "name", T(Desc), 40);
        text("Info", "author", T(Author), 30);
        text("Info", "group", T(Group), 30);
        text("Info", "contact", T(Contact), 60);
        // The one two-byte number in the table, pushed directly because the helpers cover one-byte
        // values and text. Its upper bound of 65000 fits a uint16_t, so the cast in GETTHEME loses
        // nothing.
        k.push_back({"Info", "Order", ThemeKeyKind::Word, T(Order), 1, 1, 65000, 0});
        text("Info", "Access", T(ListACS), 30);
        byte("Info", "Font", T(FontMode), 0, 0, 8);
        byte("Info", "Color", T(ColorMode), 0, 0, 2);

        flag("Fallback", "Def_Prompt", T(DefPrompt), true);
        flag("Fallback", "Def_Text", T(DefText), true);
        flag("Fallback", "Def_Menu", T(DefMenu), true);
        flag("Fallback", "Def_Script", T(DefScript), true);
        text("Fallback", "Prompt", T(PromptFallback), 20);
        text("Fallback", "Text", T(TextFallback), 20);
        text("Fallback", "Menu", T(MenuFallback), 20);
        text("Fallback", "Script", T(ScriptFallback), 20);

        flag("Flags", "ASCII", T(AllowASCII), true);
        flag("Flags", "ANSI", T(AllowANSI), true);
        flag("Flags", "LightBarYN", T(LightbarYN), true);
        byte("Flags", "FileTagChar", T(TagChar), 42, 32, 254);
        byte("Flags", "NewMsgChar", T(NewMsgChar), 42, 32, 254);
        byte("Flags", "NewVoteChar", T(NewVoteChar), 42, 32, 254);

        byte("Input", "TextColor", T(FieldColor1), 31, 0, 255);
        byte("Input", "FillColor", T(FieldColor2), 31, 0, 255);
        byte("Input", "FillChar", T(FieldChar), 32, 32, 254);
        byte("Input", "PassChar", T(EchoChar), 42, 32, 254);
        // Zero is accepted here and for RightChar, while the other character keys of this section
        // start at 32.
        byte("Input", "LeftChar", T(LeftChar), 0, 0, 254);
        byte("Input", "LeftAttr", T(LeftAttr), 9, 1, 255);
        byte("Input", "RightChar", T(RightChar), 0, 0, 254);
        byte("Input", "RightAttr", T(RightAttr), 9, 1, 255);

        // Ten keys named "0" to "9" fill ten consecutive bytes, so key "3" lands at the start of
        // Colors plus 3.
        for (int i = 0; i < 10; ++i) byte("Colors", std::to_string(i), T(Colors) + i, 7, 1, 255);

        for (int b = 0; b < 4; ++b) {
            // Sections count from 1 and the array from 0: b = 2 gives section "Box3" and an offset
            // two whole RECTHEMEBOX records into Box. The string lasts for one turn of the loop,
            // but each row keeps its own copy.
            const std::string sec = "Box" + std::to_string(b + 1);
            const std::size_t box = T(Box) + b * sizeof(RECTHEMEBOX);
#define B(field) (box + offsetof(RECTHEMEBOX, field))
            byte(sec, "Frame", B(FrameType), 6, 1, 8);
            byte(sec, "Attr1", B(BoxAttr), 127, 1, 255);
            byte(sec, "Attr2", B(BoxAttr2), 120, 1, 255);
            byte(sec, "Attr3", B(BoxAttr3), 127, 1, 255);
            byte(sec, "Attr4", B(BoxAttr4), 120, 1, 255);
            flag(sec, "Shadow", B(Shadow), true);
            byte(sec, "ShadowAttr", B(ShadowAttr), 8, 1, 255);
            byte(sec, "HeaderAttr", B(HeadAttr), 31, 1, 255);
            byte(sec, "HeaderType", B(HeadType), 0, 0, 2);
            byte(sec, "OKAttr", B(OKAttr), 30, 1, 255);
            byte(sec, "TextAttr", B(TextAttr), 121, 1, 255);
            byte(sec, "BarLow", B(BarLow), 121, 1, 255);
            byte(sec, "BarLowKey", B(BarLowKey), 127, 1, 255);
            byte(sec, "BarHigh", B(BarHigh), 30, 1, 255);
            byte(sec, "BarHighKey", B(BarHighKey), 31, 1, 255);
#undef B
        }

        // Three RECPERCENT members share one set of keys; the section name tells them apart and
        // the offset selects the member.
        const std::pair<const char*, std::size_t> bars[] = {
            {"Bar_Voting", T(VotingBar)}, {"Bar_File", T(FileBar)}, {"Bar_Msg", T(MsgBar)}};
        for (const auto& [sec, bar] : bars) {
#define P(field) (bar + offsetof(RECPERCENT, field))
            flag(sec, "Active", P(Active), false);
            byte(sec, "Format", P(Format), 0);
            byte(sec, "Size", P(Size), 10);
            byte(sec, "X", P(X), 0);
            byte(sec, "Y", P(Y), 0);
            byte(sec, "LowChar", P(LowChar), 176, 1, 255);
            byte(sec, "LowAttr", P(LowAttr), 8);
            byte(sec, "HighChar", P(HighChar), 178, 1, 255);
            byte(sec, "HighAttr", P(HighAttr), 31);
#undef P
        }
#undef T
        return k;
    }();
    return keys;
}

// Puts no separator between the path and the name, so ThemePath has to end with one already.
std::string ThemeFolder(const std::string& Name) {
    return BBSCFG.ThemePath.str() + Name + "/";
}

// A length-prefixed text field at At with capacity Width.
void PutText(uint8_t* At, std::size_t Width, const std::string& Text) {
    // Longer text is cut, not refused: 45 characters for a width of 40 store a length of 40 and
    // the first 40 characters. Bytes after the text are left as they were, which in GETTHEME means
    // zero.
    const std::size_t n = std::min(Text.size(), Width);
    At[0] = static_cast<uint8_t>(n);
    std::memcpy(At + 1, Text.data(), n);
}

// The stored length is capped at Width, so a record with a damaged length byte can't make the copy
// run past its field.
std::string GetText(const uint8_t* At, std::size_t Width) {
    return std::string(reinterpret_cast<const char*>(At + 1), std::min<std::size_t>(At[0], Width));
}

// A SAUCE text field: up to the first NUL, trailing spaces removed.
std::string SauceText(const uint8_t* Rec, std::size_t From, std::size_t Size) {
    // Takes the full fixed-size field first, because a field that fills its space has no NUL to
    // stop at.
    std::string s(reinterpret_cast<const char*>(Rec + From), Size);
    const std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return STRSTRIPR(s, ' ');
}

}  // namespace

// On failure Theme is all zero, not its former content, so a caller that wants to keep a loaded
// theme must read into another record.
bool GETTHEME(const std::string& Name, RECTHEME& Theme) {
    std::memset(&Theme, 0, sizeof Theme);
    if (Name.empty()) return false;
    const std::string folder = ThemeFolder(Name);
    TIniFile ini(folder + "theme.ini");
    if (!ini.Opened) return false;

    auto* bytes = reinterpret_cast<uint8_t*>(&Theme);
    for (const auto& k : ThemeKeys()) {
        uint8_t* at = bytes + k.Offset;
        switch (k.Kind) {
        case ThemeKeyKind::Text: PutText(at, k.Width, ini.READSTRING(k.Section, k.Key, "")); break;
        // Writes exactly one byte, 0 or 1, so a Bool row must point at a one-byte field.
        case ThemeKeyKind::Bool: *at = ini.READBOOLEAN(k.Section, k.Key, k.Default != 0) ? 1 : 0; break;
        case ThemeKeyKind::Byte:
            *at = static_cast<uint8_t>(ini.READINTRANGE(k.Section, k.Key, k.Default, k.Min, k.Max));
            break;
        case ThemeKeyKind::Word: {
            const auto v = static_cast<uint16_t>(ini.READINTRANGE(k.Section, k.Key, k.Default, k.Min, k.Max));
            // Copied by bytes because an offset into the record need not be aligned for a
            // uint16_t.
            std::memcpy(at, &v, sizeof v);
            break;
        }
        }
    }
    // These fields have no row in the table: they are set on each load and SAVETHEME doesn't write
    // them. The three paths follow from the folder, so they stay right when a theme folder is
    // moved or renamed.
    Theme.FileName = Name;
    Theme.TextPath = folder + "text/";
    Theme.MenuPath = folder + "menus/";
    Theme.ScriptPath = folder + "scripts/";
    Theme.ChatColor1 = 11;
    Theme.ChatColor2 = 9;
    return true;
}

// The target folder comes from Name alone; Theme.FileName isn't consulted, so a record can be
// saved under another theme's name.
bool SAVETHEME(const std::string& Name, const RECTHEME& Theme) {
    if (Name.empty()) return false;
    const std::string name = ThemeFolder(Name) + "theme.ini";
    TIniFile ini(name);
    // A file that exists but could not be read (held by another process)
    // is not replaced by one holding only these keys.
    if (!ini.Opened && FILEEXIST(name)) return false;

    const auto* bytes = reinterpret_cast<const uint8_t*>(&Theme);
    for (const auto& k : ThemeKeys()) {
        const uint8_t* at = bytes + k.Offset;
        switch (k.Kind) {
        case ThemeKeyKind::Text: ini.WRITEVALUE(k.Section, k.Key, GetText(at, k.Width)); break;
        case ThemeKeyKind::Bool: ini.WRITEVALUE(k.Section, k.Key, *at != 0); break;
        case ThemeKeyKind::Byte: ini.WRITEVALUE(k.Section, k.Key, static_cast<int32_t>(*at)); break;
        case ThemeKeyKind::Word: {
            uint16_t v;
            std::memcpy(&v, at, sizeof v);
            ini.WRITEVALUE(k.Section, k.Key, static_cast<int32_t>(v));
            break;
        }
        }
    }
    // Nothing is reported as saved until this call returns 0; the loop above only sets values in
    // the ini object.
    return ini.SAVEFILE() == 0;
}

// Creates the list if the caller has none and otherwise empties it, so old entries never mix with
// new ones.
void GETTHEMELIST(std::unique_ptr<TKDLStringList>& List, bool Filter, uint8_t Emulation) {
    if (!List)
        List = std::make_unique<TKDLStringList>();
    else
        List->CLEAR();

    // The error_code forms keep a missing or unreadable theme folder from throwing; the list is
    // then simply empty or ends early.
    std::error_code ec;
    std::filesystem::directory_iterator dir(BBSCFG.ThemePath.str(), ec), end;
    for (; !ec && dir != end; dir.increment(ec)) {
        const std::string name = dir->path().filename().string();
        if (name.empty() || name[0] == '.' || !dir->is_directory(ec)) continue;
        RECTHEME theme;
        if (!GETTHEME(name, theme)) continue;
        // Emulation 0 needs AllowASCII and 1 needs AllowANSI; with any other value the filter
        // drops nothing.
        if (Filter && ((Emulation == 0 && !theme.AllowASCII) || (Emulation == 1 && !theme.AllowANSI)))
            continue;
        // A char, not a "\0" literal: appending the literal would add nothing and the parts would
        // run together.
        const char nul = '\0';
        // The order comes first and is padded to five digits so that sorting as text follows the
        // number: 7 becomes "00007" and precedes "00012", where plain "12" would precede "7". Five
        // digits are enough for the highest order, 65000.
        List->ADD(STRPADL(STRI2S(theme.Order), 5, '0') + nul + theme.FileName.str() + nul +
                  theme.Desc.str() + nul + theme.Author.str() + nul + theme.ListACS.str());
    }
    List->SORT();
}

bool READSAUCEINFO(const std::string& FileName, RECSAUCEINFO& Info) {
    std::memset(&Info, 0, sizeof Info);
    constexpr int32_t SauceSize = 128;
    TBinFile f(FileName);
    if (!IORESET(f, 1, fmReadDenyNone)) return false;
    uint8_t rec[SauceSize];
    const int64_t size = f.FileSizeBytes();
    int32_t done = 0;
    // The size test comes first and stops the chain, so a file shorter than 128 bytes never leads
    // to a seek before its start.
    const bool read = size >= SauceSize && IOSEEK(f, size - SauceSize) &&
                      IOBLOCKREAD(f, rec, SauceSize, done) && done == SauceSize;
    f.Close();
    if (!read || std::memcmp(rec, "SAUCE", 5) != 0) return false;

    // SAUCE 00: title 7..41, author 42..61, group 62..81, data type 94,
    // file type 95, TInfo1 96..97, TInfo2 98..99, flags 105, TInfoS 106..127.
    Info.Title = SauceText(rec, 7, 35);
    Info.Author = SauceText(rec, 42, 20);
    Info.Group = SauceText(rec, 62, 20);
    Info.DataType = rec[94];
    Info.FileType = rec[95];
    if (Info.DataType == 0 || Info.DataType == 1 || Info.DataType == 6) {
        if (rec[96] != 0) Info.Width = static_cast<uint16_t>(rec[96] | (rec[97] << 8));
        // Two-byte numbers are stored low byte first: bytes 44 and 1 give 44 + 256 = 300 lines.
        Info.Lines = static_cast<uint16_t>(rec[98] | (rec[99] << 8));
    }
    if (Info.DataType == 0 || Info.DataType == 1 || Info.DataType == 5) {
        Info.Font = STRUPPER(SauceText(rec, 106, 22));
        // Three states: 2 when the flag bit is set, 1 when it is clear, and the 0 left by the
        // memset when the data type carries no such flag.
        Info.IceColors = (rec[105] & 1) ? 2 : 1;
    }
    return true;
}

// The comparison is case-sensitive, so names must arrive in upper case. Empty and unknown names
// both give 0.
uint8_t GETFONTTYPE(const std::string& FontName) {
    if (FontName.empty()) return 0;
    // A prefix test, so "IBM VGA" and every other name starting with these letters give 2; a name
    // shorter than three characters just fails to match.
    if (FontName.compare(0, 3, "IBM") == 0) return 2;
    static const std::pair<const char*, uint8_t> amiga[] = {
        {"AMIGA TOPAZ 1", 3},      {"AMIGA TOPAZ 2", 3},  {"AMIGA TOPAZ 1+", 4},
        {"AMIGA TOPAZ 2+", 4},     {"AMIGA MICROKNIGHT", 5}, {"AMIGA MICROKNIGHT+", 6},
        {"AMIGA MOSOUL", 7},       {"AMIGA P0T-NOODLE", 8},
    };
    // Whole names are compared, so "AMIGA TOPAZ 1+" gives 4 and isn't caught by the entry "AMIGA
    // TOPAZ 1".
    for (const auto& [name, type] : amiga)
        if (FontName == name) return type;
    return 0;
}

// ===== end of themes and SAUCE records ========================================
