#include "foundation/m_Random.h"

std::mt19937& RANDOMGENERATOR() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

int64_t RANDOMRANGE(int64_t Low, int64_t High) {
    if (High <= Low) return Low;
    return std::uniform_int_distribution<int64_t>(Low, High)(RANDOMGENERATOR());
}
