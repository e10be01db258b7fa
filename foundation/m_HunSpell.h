#pragma once
// THunSpell: spell checking through the hunspell library, loaded at run time
// so that the system runs without it (then nothing counts as misspelled).
// Words are CP437 here and converted to and from the dictionary's encoding.

#include "foundation/m_PString.h"

#include <cstdint>
#include <string>
#include <vector>

class TKDLStringList;

class THunSpell {
public:
    // The library's published C interface.
    using TCreate = void* (*)(const char* affPath, const char* dicPath);
    using TDestroy = void (*)(void* handle);
    using TAddDic = int (*)(void* handle, const char* dicPath);
    using TSpell = int (*)(void* handle, const char* word);
    using TSuggest = int (*)(void* handle, char*** list, const char* word);
    using TFreeList = void (*)(void* handle, char*** list, int count);
    using TAdd = int (*)(void* handle, const char* word);
    using TGetDicEncoding = char* (*)(void* handle);

    // The library file names tried, in order.
    static std::vector<std::string> DefaultLibraryNames();

    // CREATE: loads and binds the library (the names are there for tests).
    explicit THunSpell(const std::vector<std::string>& libraryNames = DefaultLibraryNames());
    ~THunSpell();
    THunSpell(const THunSpell&) = delete;
    THunSpell& operator=(const THunSpell&) = delete;

    // Opens base + ".aff" and base + ".dic"; an open dictionary is closed first.
    bool OPENDICTIONARY(const std::string& base);
    void CLOSEDICTIONARY();
    // False without an open dictionary.
    bool MISSPELLED(const std::string& word);
    // Appends the suggestions, in the library's order, when a dictionary is open.
    void SUGGEST(const std::string& word, TKDLStringList* list);

    TCreate Create = nullptr;
    TDestroy Destroy = nullptr;
    TAddDic AddDic = nullptr;
    TSpell Spell = nullptr;
    TSuggest Suggest = nullptr;
    TFreeList FreeList = nullptr;
    TAdd Add = nullptr;
    TGetDicEncoding GetDicEncoding = nullptr; // optional, like add-dictionary
    void* LibHandle = nullptr;
    void* DicHandle = nullptr;
    uint8_t Loaded = 0;
    uint8_t Open = 0;
    uint8_t Failed = 0;
    uint8_t HasAddDic = 0;
    PString<80> ErrorText{};

private:
    std::string Encoding; // iconv name of the open dictionary's encoding
    // Converts between CP437 and the dictionary's encoding; false when a
    // character has no counterpart.
    bool toDictionary(const std::string& word, std::string& out) const;
    bool fromDictionary(const char* word, std::string& out) const;
};
