/*
 * Checks that a cell key is a three-digit number in base 2642245, with x as the highest digit and
 * z as the lowest, and that decoding returns the coordinates. This is the largest base whose cube
 * fits in 64 bits, so each coordinate runs from 0 to 2642244.
 */
#include <gtest/gtest.h>

#include "network/common/CellKey.h"

TEST(CellKey, RoundTripsAcrossTheWholeRange) {
    const CellCoord cases[] = {{0, 0, 0},       {1, 2, 3},       {2642244, 0, 0},
                               {0, 2642244, 0}, {0, 0, 2642244}, {2642244, 2642244, 2642244},
                               {1321123, 7, 9}};
    for (const CellCoord& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(CellCoord::fromKey(c.toKey()), c);
    }
    EXPECT_EQ(makeCellKey(1, 2, 3), (1ull * 2642245 + 2) * 2642245 + 3);
}

TEST(CellKey, LargeCoordinatesWrapAsTheSignedFormStoredUnsigned) {
    // x from 1,321,123 on overflows signed 64-bit; the key is the same bits modulo 2^64.
    const unsigned __int128 axis = 2642245;
    for (int x : {1321122, 1321123, 2642244}) {
        const unsigned __int128 wide = (static_cast<unsigned __int128>(x) * axis + 5) * axis + 6;
        EXPECT_EQ(makeCellKey(x, 5, 6), static_cast<std::uint64_t>(wide)) << x;
    }
}

TEST(CellKey, NegativeCoordinatesNeverDecodeToThemselves) {
    // With B = 2642245, 3 * B - 1 equals 2 * B + (B - 1). The -1 borrows from x, and the key reads
    // as (2, 2642244, 4).
    const CellCoord below = CellCoord::fromKey(makeCellKey(3, -1, 4));
    EXPECT_NE(below, (CellCoord{3, -1, 4}));
    EXPECT_GT(below.y, 2642000);
    const CellCoord left = CellCoord::fromKey(makeCellKey(0, 0, -1));
    EXPECT_NE(left, (CellCoord{0, 0, -1}));
    EXPECT_GT(left.x, 2642000);
}
