#ifndef ZORBEL_HEX_H
#define ZORBEL_HEX_H

// The value of a hex digit of either case; -1 for any other character.
static inline int zorbel_hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
