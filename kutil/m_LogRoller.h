#pragma once
// TLogRoller: kutil's own log file. Entries below the level filter are
// dropped; the file rolls by size (kutil.1.log, kutil.2.log ...) or by day
// (kutil.20230115.log), keeping MaxFiles old files. With the cache, entries
// wait in a 16 KB buffer that is written when full and at close.

#include <cstdint>
#include <string>

class TLogRoller {
public:
    std::string BaseName;     // file name without its extension, folder included
    int32_t CacheSize = 16384;
    int64_t MaxSize = 0;      // bytes
    uint8_t MaxFiles = 0;
    uint8_t LogLevel = 1;
    uint8_t LogType = 0;      // 0 no rotation, 1 by size, 2 daily
    std::string CurExt;       // what follows BaseName in the file now written
    std::string BaseExt;      // "." and the given name's extension
    std::string Stamp = "NNN DD HH:II:SS";
    bool Cached = false;
    bool Opened = false;
    uint32_t Day = 0;         // YYYYMMDD of the file now written

    TLogRoller(const std::string& FileName, uint8_t LogLevel, uint8_t LogType,
               uint8_t MaxFiles, int64_t MaxSizeKB, bool Cached);  // CREATE
    ~TLogRoller();                                                   // DESTROY
    TLogRoller(const TLogRoller&) = delete;
    TLogRoller& operator=(const TLogRoller&) = delete;

    // Kind 1 and 4: flag, stamp and text; 2: a dashed header with the date
    // and level; 3: the text alone (a blank line when empty).
    void ADD(uint8_t Kind, uint8_t Level, char Flag, const std::string& Text);

    // The file now written.
    std::string CurrentName() const { return BaseName + CurExt; }

private:
    int Fd = -1;
    std::string Pending;  // the cache

    void Open();
    void Close();
    void Flush();
    void PurgeDaily();
    std::string DailyExt(uint32_t Ymd) const;
    void RollDaily(uint32_t Today);
    void RollSize();
};
