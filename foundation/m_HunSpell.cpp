#include "foundation/m_HunSpell.h"

#include "foundation/m_FileIO.h"
#include "foundation/m_StringList.h"

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>

namespace {

// Short-string arguments: at most 255 characters.
std::string shortString(const std::string& s) { return s.size() > 255 ? s.substr(0, 255) : s; }

// hunspell's names for encodings, as iconv knows them.
std::string iconvName(std::string name) {
    if (name.empty()) return "ISO-8859-1"; // hunspell's own default
    if (name.rfind("microsoft-cp", 0) == 0) return "CP" + name.substr(12);
    if (name == "TIS620-2533") return "TIS-620";
    return name;
}

// The whole text through iconv; false when any character cannot be converted.
bool convert(const std::string& from, const std::string& to, const std::string& in, std::string& out) {
    out.clear();
    if (from == to) {
        out = in;
        return true;
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buf.data(), buf.size() - dstLeft);
    return ok;
}

template <class F>
bool bind(void* lib, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(lib, name));
    return slot != nullptr;
}

} // namespace

std::vector<std::string> THunSpell::DefaultLibraryNames() { return {"libhunspell-1.7.so.0", "libhunspell.so"}; }

THunSpell::THunSpell(const std::vector<std::string>& libraryNames) {
    for (const auto& name : libraryNames) {
        LibHandle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (LibHandle) break;
    }
    if (!LibHandle) {
        ErrorText = (libraryNames.empty() ? std::string("libhunspell.so") : libraryNames.back()) + " not found";
        Failed = 1;
        return;
    }
    // The first missing entry point is the one reported.
    const char* missing = nullptr;
    auto need = [&](auto& slot, const char* name) {
        if (!missing && !bind(LibHandle, slot, name)) missing = name;
    };
    need(Create, "Hunspell_create");
    need(Destroy, "Hunspell_destroy");
    need(Spell, "Hunspell_spell");
    need(Suggest, "Hunspell_suggest");
    need(FreeList, "Hunspell_free_list");
    need(Add, "Hunspell_add");
    if (missing) {
        Failed = 1;
        ErrorText = missing;
        dlclose(LibHandle);
        LibHandle = nullptr;
        Create = nullptr;
        Destroy = nullptr;
        Spell = nullptr;
        Suggest = nullptr;
        FreeList = nullptr;
        Add = nullptr;
        return;
    }
    HasAddDic = bind(LibHandle, AddDic, "Hunspell_add_dic") ? 1 : 0;
    bind(LibHandle, GetDicEncoding, "Hunspell_get_dic_encoding");
    Loaded = 1;
}

THunSpell::~THunSpell() {
    if (!Loaded) return;
    CLOSEDICTIONARY();
    dlclose(LibHandle);
    LibHandle = nullptr;
}

bool THunSpell::OPENDICTIONARY(const std::string& base) {
    if (!Loaded) return false;
    CLOSEDICTIONARY();
    std::string b = shortString(base);
    std::string aff = b + ".aff", dic = b + ".dic";
    if (!FILEEXIST(aff) || !FILEEXIST(dic)) return false;
    DicHandle = Create(aff.c_str(), dic.c_str());
    Open = DicHandle != nullptr ? 1 : 0;
    if (Open) {
        const char* enc = GetDicEncoding ? GetDicEncoding(DicHandle) : nullptr;
        Encoding = iconvName(enc ? enc : "");
    }
    return Open != 0;
}

void THunSpell::CLOSEDICTIONARY() {
    if (DicHandle) Destroy(DicHandle);
    DicHandle = nullptr;
    Open = 0;
}

bool THunSpell::toDictionary(const std::string& word, std::string& out) const {
    return convert("CP437", Encoding, shortString(word), out);
}

bool THunSpell::fromDictionary(const char* word, std::string& out) const {
    return convert(Encoding, "CP437", word, out);
}

bool THunSpell::MISSPELLED(const std::string& word) {
    if (!Open) return false;
    std::string w;
    // A character the dictionary cannot even write is in none of its words.
    if (!toDictionary(word, w)) return true;
    return Spell(DicHandle, w.c_str()) == 0;
}

void THunSpell::SUGGEST(const std::string& word, TKDLStringList* list) {
    if (!Open || !list) return;
    std::string w;
    if (!toDictionary(word, w)) return;
    char** found = nullptr;
    int count = Suggest(DicHandle, &found, w.c_str());
    if (!found) return;
    for (int i = 0; i < count; ++i) {
        std::string s;
        // A suggestion that CP437 cannot show is of no use to the caller.
        if (found[i] && fromDictionary(found[i], s)) list->ADD(s);
    }
    FreeList(DicHandle, &found, count);
}
