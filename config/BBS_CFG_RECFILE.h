#pragma once
// BBS_CFG_RECFILE: the record files the list editors keep open while they
// run, and what the editors of bases, groups and networks share on them.
//
// The file stays open in the shared mode (66) that nodes and kutil use too,
// so they read it meanwhile; every change is written at once, record by
// record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/m_FileIO.h"
#include "ui/BBS_Ansi_MenuBox.h"

class TCfgRecordFile {
public:
    // Opens Name with records of RecSize bytes; with Create a missing file
    // is made empty. False when it cannot be opened (or made).
    bool Open(const std::string& Name, uint16_t RecSize, bool Create);
    void Close();
    bool IsOpen() const { return F.IsOpen(); }
    const std::string& Name() const { return F.Name; }
    int32_t Count() const;
    // Positions count from 0.
    bool Read(int32_t Pos, void* Rec);
    bool Write(int32_t Pos, const void* Rec);
    // Rec becomes record Pos (0 .. Count); the records from Pos move down.
    bool Insert(int32_t Pos, const void* Rec);
    bool Remove(int32_t Pos);
    // The records First..Last (0-based) put in Order (a permutation of
    // First..Last): the sorted file is written beside the list and renamed
    // over it under an exclusive hold, so a node never finds the list
    // missing or half written. False (the list unchanged) on any failure.
    bool Reorder(int32_t First, const std::vector<int32_t>& Order);

private:
    TBinFile F;
    uint16_t Size = 1;
};

// ---- The screen of a list editor ---------------------------------------------


// The themed box of a list editor with its list (no frame of its own, exit
// keys Enter, Escape and "/"), opened at once; the destructor closes it.
class TCfgListScreen {
public:
    TCfgListScreen(const std::string& Header, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2);
    ~TCfgListScreen();
    TCfgListScreen(const TCfgListScreen&) = delete;
    TCfgListScreen& operator=(const TCfgListScreen&) = delete;

    TAnsiMenuBox Box;
    TAnsiListBox List;

    // Text in the editor's low text colour; a rule of Width lines (196).
    static void TEXT(uint8_t X, uint8_t Y, const std::string& Text);
    static void RULE(uint8_t X, uint8_t Y, uint8_t Width);
    // Runs the list in the rectangle; its exit key, 27 when the session ends.
    char RUN(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2);
    // The 0-based record of the highlighted line, -1 on a line past Records.
    int32_t RECORD(int32_t Records) const;
    // "Delete this entry?" and the other yes/no questions (default No).
    static bool ASK(const std::string& Question);
    static void NOTE(const std::string& Text);
};

// Whether the session goes on (the editors' loops end when it stops).
bool CFGRUNNING();
