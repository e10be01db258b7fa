#pragma once
// The kutil program: command line, INI file, start-up checks, the task table
// and the exit procedure. KUTILMAIN is the whole program; main_kutil.cpp only
// calls it.

#include <cstdint>
#include <string>
#include <vector>

struct TKutilTask {
    const char* Name;   // INI section, [General] switch and -RUN word
    bool Active;
    void (*Handler)();
};

// The 26 entries in table order (all inactive at start).
std::vector<TKutilTask> KUTILTASKTABLE();

int KUTILMAIN(int argc, char** argv);
