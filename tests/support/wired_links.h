#pragma once
// A test's own links (SESSIONLINKS, MENULINKS, SHELLSESSION ...) wired for
// the life of the object; the ones wired before come back with its end.

template <class T>
class WiredLinks {
public:
    WiredLinks(T*& Slot, T& Links) : Slot(Slot), Saved(Slot) { Slot = &Links; }
    ~WiredLinks() { Slot = Saved; }
    WiredLinks(const WiredLinks&) = delete;
    WiredLinks& operator=(const WiredLinks&) = delete;

private:
    T*& Slot;
    T* Saved;
};
