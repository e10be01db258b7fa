#pragma once
// m_Random: the one pseudo-random generator of a process, for the picks a
// caller sees (a tagline, a quote, a random line, KPL's RANDOM); never for
// secrets.

#include <cstdint>
#include <random>

// Seeded from the system once; KPL's RANDOMIZE seeds it again.
std::mt19937& RANDOMGENERATOR();
// A number from Low to High, both included; Low when High is below it.
int64_t RANDOMRANGE(int64_t Low, int64_t High);
