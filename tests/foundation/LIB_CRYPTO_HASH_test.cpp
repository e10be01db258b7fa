#include "foundation/LIB_CRYPTO_HASH.h"

#include <gtest/gtest.h>

#include "foundation/LIB_CRYPTO_SHA512.h"

TEST(LIB_CRYPTO_HASH, OnlySha512IsRegisteredUnderSeven) {
    PHASHDESC d = FINDHASH_BY_ID(_SHA512);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->HSig, 15738);
    EXPECT_EQ(d->HDSize, 100);
    EXPECT_EQ(d->HDVersion, 0x00020002u);
    EXPECT_EQ(d->HBlockLen, 128);
    EXPECT_EQ(d->HDigestLen, 64);
    EXPECT_EQ(d->HAlgNum, 7);
    for (int id = 0; id <= 25; ++id)
        if (id != 7) {
            EXPECT_EQ(FINDHASH_BY_ID(static_cast<THASHALGORITHM>(id)), nullptr) << id;
        }
}

TEST(LIB_CRYPTO_HASH, RegisterRefusesInvalidDescriptors) {
    // Each copy breaks one field; none may land in its slot.
    THASHDESC good = SHA512_DESC;
    good.HAlgNum = 3;
    THASHDESC badSig = good, badSize = good, badVersion = good;
    badSig.HSig = 1;
    badSize.HDSize = 99;
    badVersion.HDVersion = 0x00020001;
    for (const THASHDESC* d : {&badSig, &badSize, &badVersion}) {
        REGISTERHASH(3, d);
        EXPECT_EQ(FINDHASH_BY_ID(3), nullptr);
    }
    REGISTERHASH(4, &good);  // descriptor names id 3, not 4
    EXPECT_EQ(FINDHASH_BY_ID(4), nullptr);
    REGISTERHASH(3, nullptr);
    EXPECT_EQ(FINDHASH_BY_ID(3), nullptr);
    REGISTERHASH(3, &good);
    EXPECT_EQ(FINDHASH_BY_ID(3), &good);
    REGISTERHASH(3, &badSig);  // a bad one does not replace a good one
    EXPECT_EQ(FINDHASH_BY_ID(3), &good);
}

TEST(LIB_CRYPTO_HASH, FullXLRunsTheDescriptor) {
    THASHDIGEST a, b;
    HASHFULLXL(FINDHASH_BY_ID(_SHA512), a, "abc", 3);
    SHA512FULLXL(b, "abc", 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], 0xdd);
    EXPECT_EQ(a[63], 0x9f);
}
