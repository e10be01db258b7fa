#pragma once
// TIniReader: the line scanner kutil reads its INI file with. The file stays
// open for the run; each lookup reads from the top (or, in sequential mode,
// on from the line the last lookup matched), so a key given several times in
// a section (nodefile=, file=) can be read one occurrence after the other.
// Keys match by prefix and a section header may stand anywhere in its line;
// sysops' INI files rely on both.

#include <cstdint>
#include <cstdio>
#include <string>

class TIniReader {
public:
    std::string FileName;
    bool Opened = false;
    bool Sequential = false;
    bool Found = false;        // the last lookup found its section
    std::string LastSection;   // upper case

    explicit TIniReader(const std::string& FileName);  // CREATE
    ~TIniReader();                                     // DESTROY
    TIniReader(const TIniReader&) = delete;
    TIniReader& operator=(const TIniReader&) = delete;

    void SETSEQUENTIAL(bool On);
    std::string READSTRING(const std::string& Section, const std::string& Key,
                           const std::string& Default);
    int64_t READINTEGER(const std::string& Section, const std::string& Key, int64_t Default);
    int64_t READINTRANGE(const std::string& Section, const std::string& Key, int64_t Default,
                         int64_t Min, int64_t Max);
    bool READBOOLEAN(const std::string& Section, const std::string& Key, bool Default);

private:
    FILE* File = nullptr;
    // In sequential mode: the section's end (next header or end of file) was
    // reached, so further lookups of it give their defaults.
    bool SectionDone = false;
    bool ReadLine(std::string& Line);
    void Rewind();
};
