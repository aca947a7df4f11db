/*
 * Computes SHA-1 digests over a context that holds the five-word chaining state, a 64-byte block
 * buffer, a bit count split over two words, and Computed and Corrupted flags. SHA1Reset must run
 * first. SHA1Input fills the block and runs SHA1ProcessMessageBlock on each full 64 bytes.
 * SHA1Result pads once through pad_block, marks the context Computed and reads out the big-endian
 * digest. vemo_sha1 bypasses SHA1Input: it hashes whole blocks straight from the caller's buffer,
 * sets the bit count and buffer index itself, and shares pad_block for the end.
 */
#include "vemo_sha1.h"

#include <cstdio>
#include <cstring>

// Every caller passes 1, 5 or 30 as bits; a shift by 32 would be undefined for a 32-bit word.
static uint32_t rotl(uint32_t word, int bits)
{
    return (word << bits) | (word >> (32 - bits));
}

// Returns 1 for a null context and 0 otherwise. Zeroing clears the length, the index and both
// flags, so a reset context can take input again after being Computed or Corrupted.
int SHA1Reset(SHA1Context *context)
{
    if (!context)
        return 1;
    memset(context, 0, sizeof *context);
    // These are the standard's initial hash values, and every digest starts from them.
    context->Intermediate_Hash[0] = 0x67452301u;
    context->Intermediate_Hash[1] = 0xefcdab89u;
    context->Intermediate_Hash[2] = 0x98badcfeu;
    context->Intermediate_Hash[3] = 0x10325476u;
    context->Intermediate_Hash[4] = 0xc3d2e1f0u;
    return 0;
}

// The three round functions.
#define SHA1_CHOOSE(x, y, z)   ((z) ^ ((x) & ((y) ^ (z))))
#define SHA1_PARITY(x, y, z)   ((x) ^ (y) ^ (z))
// Majority sets a bit that is set in at least two of x, y and z. Choose serves rounds 0-19, parity
// serves rounds 20-39 and 60-79, and majority serves rounds 40-59.
#define SHA1_MAJORITY(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))

// One round with the working words named by their place in it: instead of
// moving down a place after each round, the names move, and five rounds
// bring them back to where they started.
#define SHA1_ROUND(f, k, a, b, c, d, e, w)                                                         \
    do {                                                                                           \
        e += rotl(a, 5) + f(b, c, d) + (w) + (k);                                                  \
        b = rotl(b, 30);                                                                           \
    } while (0)

// Runs rounds t to t+4, rotating the names by one place each round; after five rounds A to E are
// back in place, so the loops below step t by 5 and never shift words, which needs each loop range
// to be a multiple of 5.
#define SHA1_FIVE_ROUNDS(f, k, t)                                                                  \
    do {                                                                                           \
        SHA1_ROUND(f, k, A, B, C, D, E, W[(t)]);                                                   \
        SHA1_ROUND(f, k, E, A, B, C, D, W[(t) + 1]);                                               \
        SHA1_ROUND(f, k, D, E, A, B, C, W[(t) + 2]);                                               \
        SHA1_ROUND(f, k, C, D, E, A, B, W[(t) + 3]);                                               \
        SHA1_ROUND(f, k, B, C, D, E, A, W[(t) + 4]);                                               \
    } while (0)

// Hashes the 64 bytes in Message_Block into Intermediate_Hash and sets Message_Block_Index back to
// 0; the caller must have filled the whole block.
void SHA1ProcessMessageBlock(SHA1Context *context)
{
    uint32_t W[80];
    // Reads the block as 16 big-endian words: bytes 0x01 0x02 0x03 0x04 give W[0] = 0x01020304.
    for (int t = 0; t < 16; t++)
        W[t] = (uint32_t)context->Message_Block[t * 4] << 24 |
               (uint32_t)context->Message_Block[t * 4 + 1] << 16 |
               (uint32_t)context->Message_Block[t * 4 + 2] << 8 |
               (uint32_t)context->Message_Block[t * 4 + 3];
    // In the message schedule, each later word is the XOR of four earlier ones, rotated left by
    // one.
    for (int t = 16; t < 80; t++)
        W[t] = rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);
    uint32_t A = context->Intermediate_Hash[0], B = context->Intermediate_Hash[1],
             C = context->Intermediate_Hash[2], D = context->Intermediate_Hash[3],
             E = context->Intermediate_Hash[4];
    // Each of the four round functions and constants covers twenty rounds, run as four five-round
    // steps.
    for (int t = 0; t < 20; t += 5)
        SHA1_FIVE_ROUNDS(SHA1_CHOOSE, 0x5a827999u, t);
    for (int t = 20; t < 40; t += 5)
        SHA1_FIVE_ROUNDS(SHA1_PARITY, 0x6ed9eba1u, t);
    for (int t = 40; t < 60; t += 5)
        SHA1_FIVE_ROUNDS(SHA1_MAJORITY, 0x8f1bbcdcu, t);
    for (int t = 60; t < 80; t += 5)
        SHA1_FIVE_ROUNDS(SHA1_PARITY, 0xca62c1d6u, t);
    // Adding the working words back into the chaining state, mod 2^32, links this block to the
    // next one.
    context->Intermediate_Hash[0] += A;
    context->Intermediate_Hash[1] += B;
    context->Intermediate_Hash[2] += C;
    context->Intermediate_Hash[3] += D;
    context->Intermediate_Hash[4] += E;
    context->Message_Block_Index = 0;
}

// Writes the 64-bit bit count big-endian into bytes 56 to 63, high word first; for example,
// Length_Low = 24 (three bytes) sets byte 63 to 0x18 and the other seven bytes to 0.
static void put_length(SHA1Context *context)
{
    uint8_t *b = context->Message_Block;
    for (int i = 0; i < 4; i++) {
        b[56 + i] = (uint8_t)(context->Length_High >> (24 - 8 * i));
        b[60 + i] = (uint8_t)(context->Length_Low >> (24 - 8 * i));
    }
}

// Shared by the reference padding and vemo_sha1, which pads its own context
// without going through the reference entry points.
static void pad_block(SHA1Context *context)
{
    // Appends the 0x80 marker after the data. If more than 56 bytes are then in use, the length no
    // longer fits, so this block is zero-filled and hashed and the length goes into a fresh block.
    // For example, 55 data bytes leave i = 56 and need one block, while 56 data bytes leave i = 57
    // and need two.
    int i = context->Message_Block_Index;
    context->Message_Block[i++] = 0x80;
    if (i > 56) {
        memset(context->Message_Block + i, 0, 64 - i);
        SHA1ProcessMessageBlock(context);
        i = 0;
    }
    // Zeroes the block up to byte 55; put_length fills bytes 56 to 63.
    memset(context->Message_Block + i, 0, 56 - i);
    put_length(context);
    SHA1ProcessMessageBlock(context);
}

void SHA1PadMessage(SHA1Context *context)
{
    pad_block(context);
}

// Returns 0 for a zero length before any other check, even with a null context. It returns 1 for a
// null context or message, and 3 once the context is Computed or Corrupted.
int SHA1Input(SHA1Context *context, const uint8_t *message, unsigned length)
{
    if (!length)
        return 0;
    if (!context || !message)
        return 1;
    if (context->Computed || context->Corrupted)
        return 3;
    while (length--) {
        context->Message_Block[context->Message_Block_Index++] = *message++;
        // The bit count spans two words: when Length_Low wraps to 0 the carry goes into
        // Length_High, and a carry out of that marks the context Corrupted for good.
        context->Length_Low += 8;
        if (context->Length_Low == 0 && ++context->Length_High == 0) {
            context->Corrupted = 1; // message longer than 2^64 bits
            return 3;
        }
        // A full block is hashed at once, and SHA1ProcessMessageBlock resets the index to 0, so
        // between bytes the index stays below 64.
        if (context->Message_Block_Index == 64)
            SHA1ProcessMessageBlock(context);
    }
    return 0;
}

// Pads only on the first call. After that the block and length are cleared and Computed is set, so
// later calls return the same digest and SHA1Input refuses more data.
int SHA1Result(SHA1Context *context, uint8_t digest[SHA1_HASH_SIZE])
{
    if (!context || !digest)
        return 1;
    if (context->Corrupted)
        return 3;
    if (!context->Computed) {
        SHA1PadMessage(context);
        memset(context->Message_Block, 0, sizeof context->Message_Block);
        context->Length_Low = context->Length_High = 0;
        context->Computed = 1;
    }
    for (int i = 0; i < SHA1_HASH_SIZE; i++)
        digest[i] = (uint8_t)(context->Intermediate_Hash[i >> 2] >> (8 * (3 - (i & 3))));
    return 0;
}

// Always returns 1; a null data pointer, or a length of 0 or less, hashes the empty message.
int vemo_sha1(const void *data, int length, char *out)
{
    SHA1Context context;
    SHA1Reset(&context);
    const uint8_t *p = (const uint8_t *)data;
    int n = data && length > 0 ? length : 0;
    // Whole blocks go straight from the input; only the tail is copied.
    int whole = n & ~63;
    for (int at = 0; at < whole; at += 64) {
        memcpy(context.Message_Block, p + at, 64);
        SHA1ProcessMessageBlock(&context);
    }
    // Since n is at most INT_MAX, n * 8 fits in 34 bits; the high word is nonzero only from 2^29
    // bytes up.
    uint64_t bits = (uint64_t)(uint32_t)n * 8;
    context.Length_Low = (uint32_t)bits;
    context.Length_High = (uint32_t)(bits >> 32);
    int tail = n - whole;
    if (tail)
        memcpy(context.Message_Block, p + whole, tail);
    // pad_block reads this index to find where the tail ends and the 0x80 marker goes.
    context.Message_Block_Index = tail;
    pad_block(&context);
    // Each snprintf writes 8 hex digits and a NUL into 9 bytes. The next word's digits overwrite
    // that NUL, and the last NUL lands at out[40].
    for (int w = 0; w < 5; w++)
        snprintf(out + 8 * w, 9, "%08x", (unsigned)context.Intermediate_Hash[w]);
    out[40] = 0;
    return 1;
}
