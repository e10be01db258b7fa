#pragma once
// BBS_Menus: the menu engine TMenuEngine of a session.
//
// This is the least form that lets a node run: there are no menus yet, so
// EXECUTEMENU ends the session. The menu engine proper replaces it.
//
// The session core holds the engine but builds below this library, so the
// operations it calls are virtual: it needs only this header.

#include <cstdint>
#include <string>

class TBBSCore;

class TMenuEngine {
public:
    explicit TMenuEngine(TBBSCore* Owner);  // CREATE
    virtual ~TMenuEngine();                 // DESTROY
    TMenuEngine(const TMenuEngine&) = delete;
    TMenuEngine& operator=(const TMenuEngine&) = delete;

    TBBSCore* Session;
    std::string MenuName;  // current menu, up to 20
    std::string MenuOld;   // previous menu, up to 20
    uint16_t BarPos = 0;
    uint8_t StackPos = 0;
    uint8_t ReDraw = 1;
    uint8_t NoFirstCmd = 0;

    virtual void RESETMENUDATA();
    virtual void EXECUTEMENU(bool Load, bool ShowError, bool Preview, bool SetAction);
};
