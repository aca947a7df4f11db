#ifndef ZORBEL_PXA_H
#define ZORBEL_PXA_H

#include <cstdint>

// Code compression: the PXA bit stream (move-to-front literals and
// back-references) that carts store their code in, and the older ":c:"
// byte-code form, which is only read.

#define PXA_HEADER_SIZE 8
// What callers hand compress_mini as its output: enough for the stream of
// the longest code, which is never longer than 14 bits a character.
#define PXA_WORK_SIZE 0x40000
// Codes longer than this are cut before compression.
#define PXA_MAX_TEXT 65535

// 1 for a ":c:" stream, 2 for a PXA stream, else 0; p needs 4 bytes.
int is_compressed_format_header(const uint8_t *p);

// Compresses n bytes of text into out (PXA_WORK_SIZE bytes): the stream's
// length, or, when the stream would be longer than the text, the text itself
// (no header) and n. 0 for an empty text.
int compress_mini(const char *text, uint8_t *out, int n);
int pxa_compress(const char *text, uint8_t *out, int n);

// Decodes in (in_size bytes are readable) into out, which takes at most
// capacity bytes plus a terminating NUL when it fits. A ":c:" stream gives
// its decoded length, or 1 with out cleared when the stored length exceeds
// capacity; a PXA stream gives 0; anything else 0 and out untouched. Damaged
// streams end decoding with what was decoded so far.
int decompress_mini(const uint8_t *in, int in_size, char *out, int capacity);
// The decoded length.
int pxa_decompress(const uint8_t *in, int in_size, char *out, int capacity);

// The compressor's match finder: positions of every three-byte prefix of
// text by hash, and the best-scoring earlier match at pos (its length; 0 and
// *score -1 when there is none).
void pxa_build_hash_lookup(const char *text, int n);
int pxa_find_repeatable_block(const char *text, int pos, int n, int *offset, int *score);
// The older match finder, which no compressor uses: the match at pos with
// the nearest earlier position whose three bytes hash alike, at most 3120
// bytes back, as long as the bytes agree up to 17 (its length, with *offset
// the distance; 0 and *offset 0 when there is no such position).
int find_repeatable_block(const char *text, int pos, int n, int *offset);

#endif
