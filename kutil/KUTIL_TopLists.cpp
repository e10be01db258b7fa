// GenerateTopLists: ranking files of the user base filled into templates.
#include "kutil/KUTIL_Tasks.h"

#include "data/BBS_DATABASE.h"
#include "foundation/m_FileIO.h"
#include "foundation/m_Strings.h"
#include "kutil/KUTIL_Status.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// QWK network accounts are no callers to rank.
constexpr uint32_t UserNoLists = UserQwkNetwork;
// Template codes carry a place of exactly two digits, so 99 is the last place a template can ask
// for.
constexpr std::size_t TopEntries = 99;

struct TopKind {
    const char* Kind;
    const char* Shown;
};
// Kind picks the value in TopValue and also forms the INI keys: "dl" gives top_dl, top_dl_desc,
// top_dl_template and so on.
constexpr TopKind Kinds[] = {
    {"call", "Top Callers"},
    {"post", "Top Posts"},
    {"dl", "Top Downloaders"},
    {"ul", "Top Uploaders"},
    {"pcr", "Top Post/Call Ratio"},
};

// Kinds are tested in turn and what matches none, here "pcr", falls through to the ratio, so a new
// kind needs its own test above that point.
int64_t TopValue(const std::string& Kind, const RECUSER& U) {
    if (Kind == "call") return U.Calls;
    if (Kind == "post") return U.Posts;
    if (Kind == "dl") return U.DLs;
    if (Kind == "ul") return U.ULs;
    // A user who never called has posted nothing per call.
    if (U.Calls <= 0) return 0;
    // The ratio is kept as a whole percentage, so it sorts and prints like the counts: 7 posts in
    // 3 calls give 233.
    return std::llround(double(U.Posts) * 100.0 / double(U.Calls));
}

struct TopEntry {
    int64_t Value;
    RECUSER User;
};

// Names come back in upper case because Rank compares them with upper-cased handles and real
// names; blank lines and lines starting with ';' are left out.
std::vector<std::string> ExcludedNames(const std::string& Name) {
    std::vector<std::string> lines, out;
    READTEXTLINES(Name, lines);
    for (const std::string& l : lines) {
        // Trimmed, not stripped of every space: "John Smith" must still match.
        std::string s = STRUPPER(STRSTRIPB(l, ' '));
        if (!s.empty() && s[0] != ';') out.push_back(s);
    }
    return out;
}

// The best entries of the user base for one list, in the order shown.
bool Rank(const std::string& Kind, bool HighFirst, const std::vector<std::string>& Excluded,
          std::vector<TopEntry>& Out) {
    TBinFile f(BBSCFG.DataPath.str() + "users.dat");
    if (!IORESET(f, sizeof(RECUSER), fmRWDenyNone)) return false;
    // The comparison is strict and upper_bound inserts behind equal values, so of users with the
    // same value the one earlier in users.dat ranks higher.
    auto better = [HighFirst](const TopEntry& A, const TopEntry& B) {
        return HighFirst ? A.Value > B.Value : A.Value < B.Value;
    };
    RECUSER u{};
    while (!f.Eof() && IOREAD(f, &u)) {
        if (u.Flags & (UserDeleted | UserNoLists)) continue;
        const std::string handle = STRUPPER(u.Handle.str()), real = STRUPPER(u.RealName.str());
        if (std::find_if(Excluded.begin(), Excluded.end(), [&](const std::string& e) {
                return e == handle || e == real;
            }) != Excluded.end())
            continue;
        TopEntry e{TopValue(Kind, u), u};
        // Kept in order; an entry past the last place is dropped at once.
        auto at = std::upper_bound(Out.begin(), Out.end(), e, better);
        // With 99 entries held, a place of 99 lies past the end and the user is skipped; a better
        // one is inserted as the hundredth entry and the last one drops out.
        if (at - Out.begin() >= std::ptrdiff_t(TopEntries)) continue;
        Out.insert(at, e);
        if (Out.size() > TopEntries) Out.pop_back();
    }
    return true;
}

struct TopTexts {
    std::string Desc, NoUser;
    int NameLen, DataLen;
};

// At is the position after the '@'. The length test keeps both reads inside the text, and the
// uint8_t casts keep isalpha defined for characters above 127.
bool isLetterCode(const std::string& T, std::size_t At) {
    return At + 1 < T.size() && std::isalpha(uint8_t(T[At])) && std::isalpha(uint8_t(T[At + 1]));
}

// Copies the template and replaces @DE with the description, @NAnn with a handle, @RNnn with a
// real name and @DAnn with a value, nn being the place. Code letters may be in either case.
std::string Fill(const std::string& Template, const std::vector<TopEntry>& List,
                 const TopTexts& Texts) {
    std::string out;
    for (std::size_t i = 0; i < Template.size(); ++i) {
        const char c = Template[i];
        if (c == 26) break;
        if (c != '@' || !isLetterCode(Template, i + 1)) {
            out += c;
            continue;
        }
        const std::string code = STRUPPER(Template.substr(i + 1, 2));
        if (code == "DE") {
            out += Texts.Desc;
            i += 2;
            continue;
        }
        if (code != "NA" && code != "DA" && code != "RN") {
            out += Template.substr(i, 3);
            i += 2;
            continue;
        }
        // Without two digits the text is copied as it stands, and the min calls stop at the
        // template's end: a final "@NA7" copies four characters and moves i to the last one.
        if (i + 4 >= Template.size() || !std::isdigit(uint8_t(Template[i + 3])) ||
            !std::isdigit(uint8_t(Template[i + 4]))) {
            out += Template.substr(i, std::min<std::size_t>(5, Template.size() - i));
            i += std::min<std::size_t>(4, Template.size() - i - 1);
            continue;
        }
        // "@NA07" reads the entry at index 6. Place 00 or one past the list has no user: NA then
        // shows the no-user text, RN blanks and DA 0, padded like the others.
        const int n = (Template[i + 3] - '0') * 10 + (Template[i + 4] - '0');
        const bool has = n >= 1 && std::size_t(n) <= List.size();
        const RECUSER* u = has ? &List[std::size_t(n - 1)].User : nullptr;
        if (code == "NA")
            out += STRPADR(has ? u->Handle.str() : Texts.NoUser.substr(0, 30), Texts.NameLen, ' ');
        else if (code == "RN")
            out += STRPADR(has ? u->RealName.str() : "", Texts.NameLen, ' ');
        else
            out += STRPADL(STRI2S(has ? List[std::size_t(n - 1)].Value : 0), Texts.DataLen, ' ');
        i += 4;
    }
    return out;
}

bool ReadWhole(const std::string& Name, std::string& Out) {
    FILE* f = std::fopen(Name.c_str(), "rb");
    if (!f) return false;
    char buf[2048];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) Out.append(buf, n);
    std::fclose(f);
    return true;
}

// The text goes to a work file first, so a failed write leaves the earlier output as it was.
bool WriteWhole(const std::string& Name, const std::string& Text) {
    const std::string work = Name + ".kutil-new";
    FILE* f = std::fopen(work.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(Text.data(), 1, Text.size(), f) == Text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok && REPLACEFILE(work, Name)) return true;
    FILEERASE(work);
    return false;
}

}  // namespace

// Each kind switched on is ranked, filled and written by itself; a list whose user base, template
// or output fails is passed over and not counted, and the next one still runs.
void GenerateTopLists() {
    const std::string section = "GenerateTopLists";
    PROCESSNAME("Generating Top Lists", true);
    PROCESSSTATUS(StatusWorking, false);
    SETLOGLEVEL(section);
    TIniReader& ini = *KUTIL.INI;
    const std::string folder = KUTIL.StartPath;
    int created = 0;
    int step = 0;
    for (const TopKind& k : Kinds) {
        BARUPDATE(++step, std::size(Kinds));
        const std::string kind = k.Kind, key = "top_" + kind;
        if (ini.READSTRING(section, key, "0") != "1") continue;
        PROCESSRESULT(k.Shown, 0);
        const std::vector<std::string> excluded =
            ExcludedNames(KUTILPATH(folder, ini.READSTRING(section, "exclude_list", "exclude.txt")));
        const bool highFirst = ini.READINTEGER(section, "sort_top", 1) == 1;
        TopTexts texts{ini.READSTRING(section, key + "_desc", "None"),
                       ini.READSTRING(section, "no_user", "No one"),
                       int(ini.READINTEGER(section, key + "_namelen", 30)),
                       int(ini.READINTEGER(section, key + "_datalen", 10))};
        const std::string templ =
            KUTILPATH(folder, ini.READSTRING(section, key + "_template", "template.txt"));
        const std::string output =
            KUTILPATH(folder, ini.READSTRING(section, key + "_output", "top.asc"));
        std::vector<TopEntry> list;
        if (!Rank(kind, highFirst, excluded, list)) continue;
        std::string text;
        if (!ReadWhole(templ, text)) {
            PROCESSRESULT("Template not found", 0);
            continue;
        }
        if (WriteWhole(output, Fill(text, list, texts))) ++created;
    }
    PROCESSRESULT("Created |15" + STRI2S(created) + " |07list(s)", 1);
    PROCESSSTATUS(StatusDone, true);
}
