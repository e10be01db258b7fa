/*
 * Compiling this header with nothing included before it is the test.
 */
#include "data/BBS_RECORDS.h"

#include <gtest/gtest.h>

TEST(Records, HeaderCompiles) { SUCCEED(); }
