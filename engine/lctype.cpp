/*
** The character-class table, built at compile time.
*/
#include "lctype.h"

namespace
{

constexpr lu_byte classify(int c)
{
    // Digits also get the hex-digit bit, and the letters a to f in either case get it in addition
    // to the letter bit.
    lu_byte p = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
        p |= MASK(ALPHABIT);
    if (c >= '0' && c <= '9')
        p |= MASK(DIGITBIT) | MASK(XDIGITBIT);
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
        p |= MASK(XDIGITBIT);
    if (c >= 0x20 && c < 0x7f)
        p |= MASK(PRINTBIT);
    // The range '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        p |= MASK(SPACEBIT);
    return p;
}

struct CtypeTable {
    // There is one entry per byte value plus entry 0 for the end of input (-1).
    lu_byte v[UCHAR_MAX + 2];
};

constexpr CtypeTable build()
{
    CtypeTable t{};
    // Index c + 1 puts -1 at entry 0. Entry 0 and every byte from 128 up get no class bits.
    for (int c = -1; c <= UCHAR_MAX; c++)
        t.v[c + 1] = (c >= 0 && c < 128) ? classify(c) : 0;
    return t;
}

constexpr CtypeTable table = build();

} // namespace

// Each ROW expands to 8 entries, so the 32 rows fill entries 0 to 255 and table.v[256] completes
// the UCHAR_MAX + 2 entries when UCHAR_MAX is 255.
const lu_byte luai_ctype_[UCHAR_MAX + 2] = {
#define ROW(i)                                                                                     \
    table.v[i], table.v[i + 1], table.v[i + 2], table.v[i + 3], table.v[i + 4], table.v[i + 5],    \
        table.v[i + 6], table.v[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),     ROW(48),  ROW(56),  ROW(64),
    ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112),    ROW(120), ROW(128), ROW(136),
    ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),    ROW(192), ROW(200), ROW(208),
    ROW(216), ROW(224), ROW(232), ROW(240), ROW(248), table.v[256]};
