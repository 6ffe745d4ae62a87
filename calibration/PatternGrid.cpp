/*
 * Classifies the points of the 5 by 4 grid and expands nine 16-bit marker codes into 6 x 6 cell
 * maps with a black border.
 */
#include "PatternGrid.h"

namespace calib {

namespace {
struct MarkerCode
{
    int index;
    uint16_t code;
};
constexpr MarkerCode kCodes[] = {{6, 0xb358},  {7, 0xe745},  {8, 0xfe59},  {11, 0xf0ab}, {12, 0x0d84},
                                 {13, 0x4736}, {16, 0x093c}, {17, 0x93b4}, {18, 0xa503}};

struct Bitmaps
{
    uint8_t cells[9][36];
    Bitmaps()
    {
        for (int m = 0; m < 9; ++m) {
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 6; ++c) {
                    uint8_t black = 1;
                    if (r > 0 && r < 5 && c > 0 && c < 5) {
                        // Bits run row by row from the highest: r = 1, c = 1 reads bit 15 and r =
                        // 4, c = 4 reads bit 0. Code 0xb358 starts with 1011, so its first inner
                        // row is white, black, white, white.
                        const int bit = 15 - ((r - 1) * 4 + (c - 1));
                        black = ((kCodes[m].code >> bit) & 1) ? 0 : 1; // a set bit is a white cell
                    }
                    cells[m][r * 6 + c] = black;
                }
            }
        }
    }
};
} // namespace

bool isMarkerIndex(int k)
{
    const int row = k / 5, column = k % 5;
    return k >= 0 && k < 20 && row >= 1 && column >= 1 && column <= 3;
}

bool isSideIndex(int k)
{
    const int column = k % 5;
    return k >= 0 && k < 20 && (column == 0 || column == 4);
}

// The maps are built on the first call and live until the program ends, so the caller must not
// free the result.
const uint8_t *getMarkerBitmap(int index)
{
    static const Bitmaps bitmaps;
    for (int m = 0; m < 9; ++m) {
        if (kCodes[m].index == index)
            return bitmaps.cells[m];
    }
    return nullptr;
}

} // namespace calib
