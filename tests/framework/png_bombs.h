#ifndef PNG_BOMBS_H
#define PNG_BOMBS_H

// Small PNG files that ask for far more memory than their size: a reader that
// decodes one before judging its size takes gigabytes. Whether it did shows
// in the peak resident size of the process, which only ever grows.

#include <cstdint>
#include <string>
#include <sys/resource.h>

#include <lodepng.h>

// The process's peak resident size so far, in KiB.
inline long peak_resident_kib()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Growth of the peak allowed while a bomb is refused: decoding any of the
// bombs below needs more than twice this.
#define BOMB_SLACK_KIB (96 * 1024)

inline void append_be32(std::string &s, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        s += (char)(v >> (8 * i));
}

// Deflate packs its bits from the lowest bit of each byte up, and each
// Huffman code from the code's highest bit.
struct deflate_bits {
    std::string out;
    unsigned acc = 0;
    int n = 0;
    void bit(unsigned b)
    {
        acc |= (b & 1) << n;
        if (++n == 8) {
            out += (char)acc;
            acc = 0;
            n = 0;
        }
    }
    void bits(unsigned v, int count)
    {
        for (int i = 0; i < count; i++)
            bit(v >> i);
    }
    void code(unsigned c, int length)
    {
        for (int i = length - 1; i >= 0; i--)
            bit(c >> i);
    }
};

// A zlib stream of `count` zero bytes (at least 1) in one block of fixed
// codes: a literal 0, then copies of 258 bytes from one back (13 bits each),
// then literals for the rest.
inline std::string zlib_zeros(uint64_t count)
{
    deflate_bits d;
    d.out = "\x78\x01";
    d.bits(1, 1); // the last block
    d.bits(1, 2); // fixed codes
    d.code(0x30, 8);
    uint64_t left = count - 1;
    for (; left >= 258; left -= 258) {
        d.code(0xc5, 8); // length 258
        d.code(0, 5);    // distance 1
    }
    for (; left > 0; left--)
        d.code(0x30, 8);
    d.code(0, 7); // end of block
    if (d.n)
        d.out += (char)d.acc;
    append_be32(d.out, (uint32_t)(count % 65521) << 16 | 1); // Adler-32 of zeros
    return d.out;
}

inline std::string png_chunk(const char *type, const std::string &data)
{
    std::string body = std::string(type, 4) + data;
    std::string out;
    append_be32(out, (uint32_t)data.size());
    out += body;
    append_be32(out, lodepng_crc32((const unsigned char *)body.data(), body.size()));
    return out;
}

// A PNG whose header declares w x h pixels of the given colour type and bit
// depth, and whose pixel data inflates to `inflated` zero bytes.
inline std::string png_of_zeros(uint32_t w, uint32_t h, int colour_type, int bit_depth,
                                uint64_t inflated)
{
    std::string ihdr;
    append_be32(ihdr, w);
    append_be32(ihdr, h);
    ihdr += (char)bit_depth;
    ihdr += (char)colour_type;
    ihdr += std::string(3, '\0'); // compression, filter, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", zlib_zeros(inflated)) + png_chunk("IEND", "");
}

// A valid picture of w x h black one-bit grey pixels: about 200 KB for
// 16384 x 16384, which decodes to 1 GiB of RGBA.
inline std::string png_bomb(uint32_t w, uint32_t h)
{
    return png_of_zeros(w, h, 0, 1, (uint64_t)h * (1 + (w + 7) / 8));
}

// A picture that declares w x h RGBA pixels, 8 bits a channel, and whose
// pixel data runs on to `inflated` bytes, far past what the picture holds.
inline std::string png_overflowing(uint32_t w, uint32_t h, uint64_t inflated)
{
    return png_of_zeros(w, h, 6, 8, inflated);
}

#endif
