#ifndef VEMO_GLYPHS_H
#define VEMO_GLYPHS_H

#include <cstdint>

// Console text is one byte a glyph; files and the clipboard carry the glyphs
// outside ASCII as UTF-8. These tables hold those UTF-8 forms.

#define VEMO_GLYPH_ESCAPE_MAX 7
#define VEMO_GLYPH_ENTRIES    70
#define VEMO_KANA_COUNT       50

// Codes 128..153, then 16..31, then 254 and 255, then the italic letters
// for 'A'..'Z'; each a UTF-8 sequence padded with zero bytes. An entry may
// fill all seven bytes, so it carries no terminator of its own.
extern const uint8_t unicode_glyph[VEMO_GLYPH_ENTRIES][VEMO_GLYPH_ESCAPE_MAX];
// Second and third bytes (high, low) of the sequences after the lead 0xE3
// of codes 154..203 and 204..253.
extern const uint16_t unicode_hiragana[VEMO_KANA_COUNT];
extern const uint16_t unicode_katakana[VEMO_KANA_COUNT];

// Glyph text to UTF-8, NUL-terminated. The output must hold 7 bytes per
// input byte plus the NUL; with a null output such a block is allocated
// (null when it cannot be). With the letter flag, 'A'..'Z' become the
// italic small letters that the clipboard uses for the console's capitals.
char *convert_glyphs_to_escaped_ex(const char *text, char *out, int letters);
char *convert_glyphs_to_escaped(const char *text, char *out);

// UTF-8 to glyph text, NUL-terminated; carriage returns are dropped and
// bytes that start no known sequence are kept as they are. The output never
// exceeds the input, so it must hold the input's length plus the NUL; with a
// null output such a block is allocated.
char *convert_escaped_to_glyphs(const char *text, char *out);

#endif
