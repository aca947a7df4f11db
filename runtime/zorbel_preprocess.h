#ifndef ZORBEL_PREPROCESS_H
#define ZORBEL_PREPROCESS_H

#include <cstddef>

// Rewrites the console's shorthand (`?`, `!=`, compound assignments,
// one-line `if (c) s` and `while (c) s`) into plain statements, line by line,
// dropping comments and keeping the number of lines.

#define ZORBEL_PREPROCESS_LINE_SIZE       0x20000
#define ZORBEL_PREPROCESS_MAX_LINES       65536
#define ZORBEL_PREPROCESS_MAX_LINE_TOKENS 16384

enum {
    ZORBEL_PREPROCESS_OK = 0,
    // A rewritten line outgrew the line buffer.
    ZORBEL_PREPROCESS_LINE_TOO_LONG = 1,
    // The result outgrew the output buffer, or the text has too many lines.
    ZORBEL_PREPROCESS_TOO_LONG = 2,
};

// Writes the rewritten source into output (capacity bytes, terminator
// included). On failure output holds an empty text.
int zorbel_preprocess(const char *source, char *output, size_t capacity);

// The first occurrence of pattern in text whose characters all have 0 in the
// parallel mask; null when there is none.
const char *pstrstr(const char *text, const char *pattern, const char *mask);

#endif
