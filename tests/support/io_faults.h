#pragma once
// The disk-fault loop: an operation runs again and again with the file
// layer's N-th write (or sync, or rename) failing, N = 1, 2, ... until a run
// no longer reaches its N-th one, which is then the run that must succeed.
// Each faulty run must report failure, and Check (given the kind and N)
// looks at the files it left.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/m_FileIO.h"

inline const char* IOFaultName(TIOFault Kind) {
    return Kind == TIOFault::Write ? "write" : Kind == TIOFault::Sync ? "sync" : "rename";
}

// Setup makes the files anew before each run; Op runs the operation and
// answers whether it reported success.
inline void ForEachDiskFault(const std::function<void()>& Setup, const std::function<bool()>& Op,
                             const std::function<void(const std::string& Where)>& Check) {
    for (TIOFault kind : {TIOFault::Write, TIOFault::Sync, TIOFault::Rename}) {
        for (int64_t n = 1;; ++n) {
            Setup();
            IOFAULTARM(kind, n);
            const bool ok = Op();
            const bool fired = IOFAULTFIRED();
            IOFAULTARM(TIOFault::None, 0);
            const std::string where = std::string(IOFaultName(kind)) + " " + std::to_string(n);
            if (!fired) {
                // Fewer operations of this kind than n: the clean run.
                EXPECT_TRUE(ok) << where << " (no fault)";
                break;
            }
            EXPECT_FALSE(ok) << "success reported with the failed " << where;
            Check(where);
            ASSERT_LT(n, 10000) << where;
        }
    }
}
