#ifndef VEMO_SHA1_H
#define VEMO_SHA1_H

#include <cstdint>

// SHA-1 as FIPS 180 defines it. The context and its operations keep the
// shape of the standard's reference code; vemo_sha1 feeds the block step
// directly and does the input and padding itself.

#define SHA1_HASH_SIZE 20

struct SHA1Context {
    uint32_t Intermediate_Hash[SHA1_HASH_SIZE / 4];
    uint32_t Length_Low;
    uint32_t Length_High;
    int Message_Block_Index;
    uint8_t Message_Block[64];
    int Computed;
    int Corrupted;
};

int SHA1Reset(SHA1Context *context);
int SHA1Input(SHA1Context *context, const uint8_t *message, unsigned length);
int SHA1Result(SHA1Context *context, uint8_t digest[SHA1_HASH_SIZE]);
void SHA1PadMessage(SHA1Context *context);
void SHA1ProcessMessageBlock(SHA1Context *context);

// Writes the digest of `length` bytes as 40 lower-case hex digits and a NUL
// into `out` (41 bytes). Returns 1.
int vemo_sha1(const void *data, int length, char *out);

#endif
