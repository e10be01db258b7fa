#pragma once
// BBS_ANSIVIEWER: the ANSI picture viewer and the ANSI gallery.
//
// ANSIVIEWER parses one picture into a TAnsiBuffer and shows it in the
// window of a screen template, scrolled in both directions with percent
// bars; ANSIGALLERY browses a folder tree of pictures in a list box and
// opens them with the viewer. See docs/ansiviewer.md.

#include <cstdint>
#include <string>

#include "data/BBS_RECORDS.h"

// Data: a template name, ";" and a picture file, with the options /BAUD=,
// /COLS= and /END anywhere.
void ANSIVIEWER(const std::string& Data);
// Data: the gallery's root folder, with the options /TEMPLATE= and /NOSAUCE.
void ANSIGALLERY(const std::string& Data);

// The ui toolkit's list box as the gallery drives it; the menus reach it
// through MENULINKS (the list box lives in a library above this one).
class TMenuListBox {
public:
    using SearchProc = void (*)(const std::string& Text, void* Data);
    using UpdateProc = void (*)(uint8_t X, uint8_t Y, uint8_t Width, bool Highlighted,
                                const std::string& Text, void* Data);
    // A sort key: the word number of the item (byte 0 separates words,
    // 0 = no further key) and the comparison (0 text ascending, 1 text
    // descending, 2 numeric ascending).
    struct SortKey {
        uint8_t Word = 0;
        uint8_t Mode = 0;
    };

    virtual ~TMenuListBox() = default;
    // No frame (the display file draws it), the scroll bar, the exit keys,
    // up to four sort keys compared with case, and the two callbacks.
    virtual void SetUp(const RECPERCENT& Bar, const std::string& ExitKeys,
                       const SortKey (&Keys)[4], SearchProc Search, UpdateProc Update,
                       void* Data) = 0;
    virtual void Clear() = 0;
    virtual void Add(const std::string& Text) = 0;
    virtual void SortAll() = 0;
    virtual int32_t Count() const = 0;
    virtual int32_t Current() const = 0;  // from 1
    virtual void SetCurrent(int32_t Index) = 0;
    virtual std::string Item(int32_t Index) const = 0;  // from 1
    // The next Open skips its first full redraw.
    virtual void SkipRedraw() = 0;
    // Runs the list over the rectangle until an exit key; that key.
    virtual char Open(uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2) = 0;
    virtual void Close() = 0;
};
