#include "vemo_glyphs.h"

#include <cstring>

#include "vemo_memory.h"

const uint8_t unicode_glyph[VEMO_GLYPH_ENTRIES][VEMO_GLYPH_ESCAPE_MAX] = {
    {0xE2, 0x96, 0x88, 0, 0, 0, 0},             // 128: U+2588
    {0xE2, 0x96, 0x92, 0, 0, 0, 0},             // 129: U+2592
    {0xF0, 0x9F, 0x90, 0xB1, 0, 0, 0},          // 130: U+1F431
    {0xE2, 0xAC, 0x87, 0xEF, 0xB8, 0x8F, 0},    // 131: U+2B07 U+FE0F
    {0xE2, 0x96, 0x91, 0, 0, 0, 0},             // 132: U+2591
    {0xE2, 0x9C, 0xBD, 0, 0, 0, 0},             // 133: U+273D
    {0xE2, 0x97, 0x8F, 0, 0, 0, 0},             // 134: U+25CF
    {0xE2, 0x99, 0xA5, 0, 0, 0, 0},             // 135: U+2665
    {0xE2, 0x98, 0x89, 0, 0, 0, 0},             // 136: U+2609
    {0xEC, 0x9B, 0x83, 0, 0, 0, 0},             // 137: U+C6C3
    {0xE2, 0x8C, 0x82, 0, 0, 0, 0},             // 138: U+2302
    {0xE2, 0xAC, 0x85, 0xEF, 0xB8, 0x8F, 0},    // 139: U+2B05 U+FE0F
    {0xF0, 0x9F, 0x98, 0x90, 0, 0, 0},          // 140: U+1F610
    {0xE2, 0x99, 0xAA, 0, 0, 0, 0},             // 141: U+266A
    {0xF0, 0x9F, 0x85, 0xBE, 0xEF, 0xB8, 0x8F}, // 142: U+1F17E U+FE0F
    {0xE2, 0x97, 0x86, 0, 0, 0, 0},             // 143: U+25C6
    {0xE2, 0x80, 0xA6, 0, 0, 0, 0},             // 144: U+2026
    {0xE2, 0x9E, 0xA1, 0xEF, 0xB8, 0x8F, 0},    // 145: U+27A1 U+FE0F
    {0xE2, 0x98, 0x85, 0, 0, 0, 0},             // 146: U+2605
    {0xE2, 0xA7, 0x97, 0, 0, 0, 0},             // 147: U+29D7
    {0xE2, 0xAC, 0x86, 0xEF, 0xB8, 0x8F, 0},    // 148: U+2B06 U+FE0F
    {0xCB, 0x87, 0, 0, 0, 0, 0},                // 149: U+02C7
    {0xE2, 0x88, 0xA7, 0, 0, 0, 0},             // 150: U+2227
    {0xE2, 0x9D, 0x8E, 0, 0, 0, 0},             // 151: U+274E
    {0xE2, 0x96, 0xA4, 0, 0, 0, 0},             // 152: U+25A4
    {0xE2, 0x96, 0xA5, 0, 0, 0, 0},             // 153: U+25A5
    {0xE2, 0x96, 0xAE, 0, 0, 0, 0},             // 16: U+25AE
    {0xE2, 0x96, 0xA0, 0, 0, 0, 0},             // 17: U+25A0
    {0xE2, 0x96, 0xA1, 0, 0, 0, 0},             // 18: U+25A1
    {0xE2, 0x81, 0x99, 0, 0, 0, 0},             // 19: U+2059
    {0xE2, 0x81, 0x98, 0, 0, 0, 0},             // 20: U+2058
    {0xE2, 0x80, 0x96, 0, 0, 0, 0},             // 21: U+2016
    {0xE2, 0x97, 0x80, 0, 0, 0, 0},             // 22: U+25C0
    {0xE2, 0x96, 0xB6, 0, 0, 0, 0},             // 23: U+25B6
    {0xE3, 0x80, 0x8C, 0, 0, 0, 0},             // 24: U+300C
    {0xE3, 0x80, 0x8D, 0, 0, 0, 0},             // 25: U+300D
    {0xC2, 0xA5, 0, 0, 0, 0, 0},                // 26: U+00A5
    {0xE2, 0x80, 0xA2, 0, 0, 0, 0},             // 27: U+2022
    {0xE3, 0x80, 0x81, 0, 0, 0, 0},             // 28: U+3001
    {0xE3, 0x80, 0x82, 0, 0, 0, 0},             // 29: U+3002
    {0xE3, 0x82, 0x9B, 0, 0, 0, 0},             // 30: U+309B
    {0xE3, 0x82, 0x9C, 0, 0, 0, 0},             // 31: U+309C
    {0xE2, 0x97, 0x9C, 0, 0, 0, 0},             // 254: U+25DC
    {0xE2, 0x97, 0x9D, 0, 0, 0, 0},             // 255: U+25DD
    {0xF0, 0x9D, 0x98, 0xA2, 0, 0, 0},          // 65: U+1D622
    {0xF0, 0x9D, 0x98, 0xA3, 0, 0, 0},          // 66: U+1D623
    {0xF0, 0x9D, 0x98, 0xA4, 0, 0, 0},          // 67: U+1D624
    {0xF0, 0x9D, 0x98, 0xA5, 0, 0, 0},          // 68: U+1D625
    {0xF0, 0x9D, 0x98, 0xA6, 0, 0, 0},          // 69: U+1D626
    {0xF0, 0x9D, 0x98, 0xA7, 0, 0, 0},          // 70: U+1D627
    {0xF0, 0x9D, 0x98, 0xA8, 0, 0, 0},          // 71: U+1D628
    {0xF0, 0x9D, 0x98, 0xA9, 0, 0, 0},          // 72: U+1D629
    {0xF0, 0x9D, 0x98, 0xAA, 0, 0, 0},          // 73: U+1D62A
    {0xF0, 0x9D, 0x98, 0xAB, 0, 0, 0},          // 74: U+1D62B
    {0xF0, 0x9D, 0x98, 0xAC, 0, 0, 0},          // 75: U+1D62C
    {0xF0, 0x9D, 0x98, 0xAD, 0, 0, 0},          // 76: U+1D62D
    {0xF0, 0x9D, 0x98, 0xAE, 0, 0, 0},          // 77: U+1D62E
    {0xF0, 0x9D, 0x98, 0xAF, 0, 0, 0},          // 78: U+1D62F
    {0xF0, 0x9D, 0x98, 0xB0, 0, 0, 0},          // 79: U+1D630
    {0xF0, 0x9D, 0x98, 0xB1, 0, 0, 0},          // 80: U+1D631
    {0xF0, 0x9D, 0x98, 0xB2, 0, 0, 0},          // 81: U+1D632
    {0xF0, 0x9D, 0x98, 0xB3, 0, 0, 0},          // 82: U+1D633
    {0xF0, 0x9D, 0x98, 0xB4, 0, 0, 0},          // 83: U+1D634
    {0xF0, 0x9D, 0x98, 0xB5, 0, 0, 0},          // 84: U+1D635
    {0xF0, 0x9D, 0x98, 0xB6, 0, 0, 0},          // 85: U+1D636
    {0xF0, 0x9D, 0x98, 0xB7, 0, 0, 0},          // 86: U+1D637
    {0xF0, 0x9D, 0x98, 0xB8, 0, 0, 0},          // 87: U+1D638
    {0xF0, 0x9D, 0x98, 0xB9, 0, 0, 0},          // 88: U+1D639
    {0xF0, 0x9D, 0x98, 0xBA, 0, 0, 0},          // 89: U+1D63A
    {0xF0, 0x9D, 0x98, 0xBB, 0, 0, 0},          // 90: U+1D63B
};

const uint16_t unicode_hiragana[VEMO_KANA_COUNT] = {
    0x8182, 0x8184, 0x8186, 0x8188, 0x818A, 0x818B, 0x818D, 0x818F, 0x8191, 0x8193,
    0x8195, 0x8197, 0x8199, 0x819B, 0x819D, 0x819F, 0x81A1, 0x81A4, 0x81A6, 0x81A8,
    0x81AA, 0x81AB, 0x81AC, 0x81AD, 0x81AE, 0x81AF, 0x81B2, 0x81B5, 0x81B8, 0x81BB,
    0x81BE, 0x81BF, 0x8280, 0x8281, 0x8282, 0x8284, 0x8286, 0x8288, 0x8289, 0x828A,
    0x828B, 0x828C, 0x828D, 0x828F, 0x8292, 0x8293, 0x81A3, 0x8283, 0x8285, 0x8287,
};

// Each katakana sits 0x60 code points above the hiragana of the same index.
const uint16_t unicode_katakana[VEMO_KANA_COUNT] = {
    0x82A2, 0x82A4, 0x82A6, 0x82A8, 0x82AA, 0x82AB, 0x82AD, 0x82AF, 0x82B1, 0x82B3,
    0x82B5, 0x82B7, 0x82B9, 0x82BB, 0x82BD, 0x82BF, 0x8381, 0x8384, 0x8386, 0x8388,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838E, 0x838F, 0x8392, 0x8395, 0x8398, 0x839B,
    0x839E, 0x839F, 0x83A0, 0x83A1, 0x83A2, 0x83A4, 0x83A6, 0x83A8, 0x83A9, 0x83AA,
    0x83AB, 0x83AC, 0x83AD, 0x83AF, 0x83B2, 0x83B3, 0x8383, 0x83A3, 0x83A5, 0x83A7,
};

#define GLYPH_LEAD_KANA  0xE3
#define GLYPH_HIRAGANA_0 154
#define GLYPH_KATAKANA_0 204

// The small circle has no table entry: it is matched last on the way back.
static const uint8_t glyph_circle[3] = {0xE2, 0x97, 0x8B};
#define GLYPH_CIRCLE 127

// Code of each table entry, in table order.
static int glyph_entry_code(int entry)
{
    if (entry < 26)
        return 128 + entry;
    if (entry < 42)
        return 16 + entry - 26;
    if (entry < 44)
        return 254 + entry - 42;
    return 'A' + entry - 44;
}

// Table entry of a code, or -1 for codes the table does not carry.
static int glyph_code_entry(int code, int letters)
{
    if (code >= 128 && code <= 153)
        return code - 128;
    if (code >= 16 && code <= 31)
        return 26 + code - 16;
    if (code >= 254)
        return 42 + code - 254;
    if (letters && code >= 'A' && code <= 'Z')
        return 44 + code - 'A';
    return -1;
}

// Bytes of an entry up to its padding; a full entry has none.
static int glyph_entry_length(int entry)
{
    int n = 0;
    while (n < VEMO_GLYPH_ESCAPE_MAX && unicode_glyph[entry][n])
        n++;
    return n;
}

char *convert_glyphs_to_escaped_ex(const char *text, char *out, int letters)
{
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    if (!out) {
        out = (char *)vemo_malloc(len * VEMO_GLYPH_ESCAPE_MAX + 1);
        if (!out)
            return nullptr;
    }
    uint8_t *dst = (uint8_t *)out;
    for (const uint8_t *src = (const uint8_t *)text; *src; src++) {
        int c = *src;
        int entry = glyph_code_entry(c, letters);
        if (entry >= 0) {
            int n = glyph_entry_length(entry);
            memcpy(dst, unicode_glyph[entry], (size_t)n);
            dst += n;
        } else if (c == GLYPH_CIRCLE) {
            memcpy(dst, glyph_circle, sizeof glyph_circle);
            dst += sizeof glyph_circle;
        } else if (c >= GLYPH_HIRAGANA_0 && c < GLYPH_KATAKANA_0 + VEMO_KANA_COUNT) {
            int i = c - GLYPH_HIRAGANA_0;
            uint16_t w =
                i < VEMO_KANA_COUNT ? unicode_hiragana[i] : unicode_katakana[i - VEMO_KANA_COUNT];
            *dst++ = GLYPH_LEAD_KANA;
            *dst++ = (uint8_t)(w >> 8);
            *dst++ = (uint8_t)w;
        } else {
            *dst++ = (uint8_t)c;
        }
    }
    *dst = 0;
    return out;
}

char *convert_glyphs_to_escaped(const char *text, char *out)
{
    return convert_glyphs_to_escaped_ex(text, out, 0);
}

// Length of the entry when all its bytes start src, else 0. The compare
// stops at the first mismatch, so the text's NUL ends it before any byte
// past the text is read.
static int glyph_entry_match(int entry, const uint8_t *src)
{
    int n = 0;
    while (n < VEMO_GLYPH_ESCAPE_MAX && unicode_glyph[entry][n]) {
        if (src[n] != unicode_glyph[entry][n])
            return 0;
        n++;
    }
    return n;
}

static int kana_match(uint16_t word, const uint8_t *src)
{
    return src[1] == (uint8_t)(word >> 8) && src[2] == (uint8_t)word;
}

// Glyph code of the sequence at src and the bytes it takes, or -1.
static int glyph_decode(const uint8_t *src, int *taken)
{
    for (int e = 0; e < VEMO_GLYPH_ENTRIES; e++) {
        int n = glyph_entry_match(e, src);
        if (n) {
            *taken = n;
            return glyph_entry_code(e);
        }
    }
    if (src[0] == GLYPH_LEAD_KANA) {
        for (int i = 0; i < VEMO_KANA_COUNT; i++) {
            *taken = 3;
            if (kana_match(unicode_hiragana[i], src))
                return GLYPH_HIRAGANA_0 + i;
            if (kana_match(unicode_katakana[i], src))
                return GLYPH_KATAKANA_0 + i;
        }
    }
    if (src[0] == glyph_circle[0] && src[1] == glyph_circle[1] && src[2] == glyph_circle[2]) {
        *taken = 3;
        return GLYPH_CIRCLE;
    }
    return -1;
}

char *convert_escaped_to_glyphs(const char *text, char *out)
{
    if (!text)
        return nullptr;
    size_t len = strlen(text);
    if (!out) {
        out = (char *)vemo_malloc(len + 1);
        if (!out)
            return nullptr;
    }
    uint8_t *dst = (uint8_t *)out;
    const uint8_t *src = (const uint8_t *)text;
    while (*src) {
        if (*src < 0x80) {
            if (*src != '\r')
                *dst++ = *src;
            src++;
            continue;
        }
        int taken = 0;
        int code = glyph_decode(src, &taken);
        if (code < 0) {
            *dst++ = *src++;
            continue;
        }
        *dst++ = (uint8_t)code;
        src += taken;
    }
    *dst = 0;
    return out;
}
