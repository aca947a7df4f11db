/*
 * Tests the 32K cart image: save_zorbel_cart_32k packs a cart's memory and code into
 * CART_IMAGE_SIZE bytes, load_zorbel_cart_32k unpacks them, hash_cart digests the image, and the
 * raw, bin and hex loaders read files. As the tests use it, the first ZORBEL_CART_MEM_SIZE bytes
 * mirror cart memory and the rest is the code area. That area holds either plain text or a stream
 * whose header is_compressed_format_header reports as 2. Helpers own carts through cart_ptr, build
 * images, and get a separate SHA-1 from the sha1sum program to check hash_cart against. The
 * CartImageFiles fixture gives each file test a fresh temporary path.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_child.h"
#include "test_files.h"
#include "vemo_bitmap.h"
#include "vemo_sha1.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_pxa.h"

namespace
{

// Lets cart_ptr free carts through vemo_destroy_zorbel_cart, so a test that stops at a failed
// ASSERT still releases them.
struct cart_deleter {
    void operator()(vemo_zorbel_cart *c) const
    {
        vemo_destroy_zorbel_cart(c);
    }
};
using cart_ptr = std::unique_ptr<vemo_zorbel_cart, cart_deleter>;

cart_ptr new_cart()
{
    cart_ptr c(vemo_create_zorbel_cart());
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_NE(c, nullptr);
    return c;
}

std::vector<uint8_t> image_of(const vemo_zorbel_cart *cart, int expect = CART_IMAGE_OK)
{
    // Prefilled with 0xee so that any byte the saver leaves unwritten shows up; the zero checks
    // below pass only if the saver writes the padding itself.
    std::vector<uint8_t> image(CART_IMAGE_SIZE, 0xee);
    // The expected status is a parameter so the too-big test can still get the image the failed
    // save leaves behind.
    EXPECT_EQ(save_zorbel_cart_32k(cart, image.data()), expect);
    return image;
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &data)
{
    write_file(path, std::string(data.begin(), data.end()));
}

// The digest of the bytes by the system's own tool, as an outside check.
std::string sha1sum(const std::vector<uint8_t> &data)
{
    TempFile bytes(std::string(data.begin(), data.end()));
    // sha1sum prints the hex digest before the file name, so the first 40 characters are the
    // digest alone.
    return run_program({"sha1sum", bytes.path()}).out.substr(0, 40);
}

std::string random_code(std::mt19937 &rng, int length)
{
    // Fourteen script-like tokens, matching the modulo below; text built from them repeats enough
    // to compress when it is long.
    static const char words[][12] = {"spr(", "map(",   "if ", "then\n", "end\n", "x+=1\n", "btn(",
                                     ")",    "local ", "t",   "0",      "=",     ",",      "for "};
    std::string code;
    while ((int)code.size() < length)
        code += words[rng() % 14];
    // Cuts the last token so the text has exactly the asked length; a length of 0 gives the empty
    // string.
    code.resize(length);
    return code;
}

struct section {
    const char *name;
    int start, end;
};
// Half-open address ranges, each ending where the next begins, so together they cover memory from
// ZORBEL_MEM_GFX to ZORBEL_MEM_USER.
const section sections[] = {
    {"sprite sheet", ZORBEL_MEM_GFX, ZORBEL_MEM_GFX_MAP},
    {"shared sprites and map", ZORBEL_MEM_GFX_MAP, ZORBEL_MEM_MAP},
    {"map", ZORBEL_MEM_MAP, ZORBEL_MEM_FLAGS},
    {"sprite flags", ZORBEL_MEM_FLAGS, ZORBEL_MEM_MUSIC},
    {"music", ZORBEL_MEM_MUSIC, ZORBEL_MEM_SFX},
    {"sound effects", ZORBEL_MEM_SFX, ZORBEL_MEM_USER},
};

// Random bytes in one section at a time, so a loss points at its section;
// the code goes along in every form the area holds.
TEST(CartImage, RoundTripsEverySection)
{
    std::mt19937 rng(103);
    for (const section &s : sections) {
        // An empty code area, a short text and a long one, so each section is checked beside each
        // form of the code area.
        for (int code_length : {0, 7, 5000}) {
            std::vector<uint8_t> image(CART_IMAGE_SIZE, 0);
            for (int a = s.start; a < s.end; a++)
                image[a] = (uint8_t)rng();
            std::string code = random_code(rng, code_length);
            cart_ptr source = new_cart();
            memcpy(source->code, code.c_str(), code.size() + 1);
            // The image is saved from a cart holding only the code, then its memory part is
            // overwritten with the random section, so the code area keeps whatever form the saver
            // chose.
            std::vector<uint8_t> saved = image_of(source.get());
            memcpy(saved.data(), image.data(), ZORBEL_CART_MEM_SIZE);

            cart_ptr cart = new_cart();
            load_zorbel_cart_32k(cart.get(), saved.data());
            EXPECT_EQ(std::string(cart->code), code) << s.name;
            // Saving the loaded cart again must give back every byte, code area included, so
            // nothing the loader reads is lost or moved.
            std::vector<uint8_t> again = image_of(cart.get());
            for (int a = 0; a < CART_IMAGE_SIZE; a++)
                ASSERT_EQ(again[a], saved[a]) << s.name << " at 0x" << std::hex << a;
        }
    }
}

TEST(CartImage, CodeAreaForms)
{
    cart_ptr cart = new_cart();
    strcpy(cart->code, "cls()");
    std::vector<uint8_t> image = image_of(cart.get());
    // Too short to compress: stored as plain text.
    EXPECT_EQ(std::string((char *)image.data() + ZORBEL_CART_MEM_SIZE), "cls()");
    // After the five bytes of text, the terminator and all padding from offset 5 on must be zero,
    // overwriting the 0xee fill.
    for (int a = ZORBEL_CART_MEM_SIZE + 5; a < CART_IMAGE_SIZE; a++)
        ASSERT_EQ(image[a], 0);

    std::string code;
    // Seven distinct lines repeated 200 times compress well, so this text is stored as a type-2
    // stream and must decode back to the same text.
    for (int i = 0; i < 200; i++)
        code += "print(\"line " + std::to_string(i % 7) + "\")\n";
    strcpy(cart->code, code.c_str());
    image = image_of(cart.get());
    EXPECT_EQ(is_compressed_format_header(image.data() + ZORBEL_CART_MEM_SIZE), 2);
    cart_ptr back = new_cart();
    load_zorbel_cart_32k(back.get(), image.data());
    EXPECT_EQ(std::string(back->code), code);
}

// The player refuses #include lines, so a flattened image of such code
// fails, while the plain image keeps the line as text.
TEST(CartImage, FlattenedImages)
{
    cart_ptr cart = new_cart();
    strcpy(cart->code, "cls()\n#include other.lua\n");
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    // Both saves write into the same buffer; the plain save after the failed flattened one must
    // still store the text unchanged.
    EXPECT_EQ(save_zorbel_cart_32k_flattened(cart.get(), image.data()), CART_IMAGE_FLATTEN_FAILED);
    EXPECT_EQ(save_zorbel_cart_32k(cart.get(), image.data()), CART_IMAGE_OK);
    EXPECT_EQ(std::string((char *)image.data() + ZORBEL_CART_MEM_SIZE), cart->code);
    // Here the #include follows a comment marker, so the flattened save accepts it and stores the
    // text as it is.
    strcpy(cart->code, "cls()\n-- #include in a comment\n");
    EXPECT_EQ(save_zorbel_cart_32k_flattened(cart.get(), image.data()), CART_IMAGE_OK);
    EXPECT_EQ(std::string((char *)image.data() + ZORBEL_CART_MEM_SIZE), cart->code);
}

// A plain text filling the whole code area has no NUL in the image.
TEST(CartImage, FullPlainCodeAreaReadsWhole)
{
    std::vector<uint8_t> image(CART_IMAGE_SIZE, 0);
    std::mt19937 rng(5);
    // Bytes from ' ' up to ' ' + 89, none of them zero, across the whole code area.
    for (int a = ZORBEL_CART_MEM_SIZE; a < CART_IMAGE_SIZE; a++)
        image[a] = (uint8_t)(' ' + rng() % 90);
    cart_ptr cart = new_cart();
    load_zorbel_cart_32k(cart.get(), image.data());
    // A length of exactly CART_IMAGE_CODE_SIZE shows the loader stops at the area's end and still
    // terminates the text.
    EXPECT_EQ(strlen(cart->code), (size_t)CART_IMAGE_CODE_SIZE);
}

// Incompressible code is stored as it is: a code area's worth still fits and
// reads back whole.
TEST(CartImage, IncompressibleCodeFillingTheArea)
{
    std::mt19937 rng(8);
    std::string code;
    // Bytes 1 to 255 leave no NUL for strcpy to stop at, and random bytes don't shrink, so the
    // saver has to store them plain.
    for (int i = 0; i < CART_IMAGE_CODE_SIZE; i++)
        code += (char)(1 + rng() % 255);
    cart_ptr cart = new_cart();
    strcpy(cart->code, code.c_str());
    std::vector<uint8_t> image = image_of(cart.get());
    EXPECT_EQ(std::string((char *)image.data() + ZORBEL_CART_MEM_SIZE, CART_IMAGE_CODE_SIZE), code);
    cart_ptr back = new_cart();
    load_zorbel_cart_32k(back.get(), image.data());
    EXPECT_EQ(std::string(back->code), code);
}

TEST(CartImage, CodeTooBigLeavesTheAreaZero)
{
    std::mt19937 rng(7);
    cart_ptr cart = new_cart();
    std::string code;
    // One byte more than the code area holds, so the save returns CART_IMAGE_CODE_TOO_BIG and
    // leaves the area zero.
    for (int i = 0; i < CART_IMAGE_CODE_SIZE + 1; i++)
        code += (char)(1 + rng() % 255);
    strcpy(cart->code, code.c_str());
    std::vector<uint8_t> image = image_of(cart.get(), CART_IMAGE_CODE_TOO_BIG);
    for (int a = ZORBEL_CART_MEM_SIZE; a < CART_IMAGE_SIZE; a++)
        ASSERT_EQ(image[a], 0);

    // The hash then takes the code's own hash, compressed into the area.
    char code_hash[41], expected_area[CART_IMAGE_CODE_SIZE] = {0};
    vemo_sha1(code.data(), (int)code.size(), code_hash);
    memcpy(expected_area, code_hash, 40);
    // Only the 40 digest characters are copied; the rest of the expected area stays zero, as in
    // the saved image checked above.
    memcpy(image.data() + ZORBEL_CART_MEM_SIZE, expected_area, sizeof expected_area);
    char hash[CART_HASH_SIZE];
    hash_cart(cart.get(), hash);
    EXPECT_EQ(std::string(hash), sha1sum(image));
}

TEST(CartImage, HashIsTheDigestOfTheImage)
{
    std::mt19937 rng(9);
    cart_ptr cart = new_cart();
    char hash[CART_HASH_SIZE];
    hash_cart(cart.get(), hash);
    // Even an empty new cart hashes to the digest of its saved image.
    EXPECT_EQ(std::string(hash), sha1sum(image_of(cart.get()))) << "new cart";

    // Random values at strides of 1 to 5 bytes, so much of memory is set and the skipped bytes
    // stay as created.
    for (int a = 0; a < ZORBEL_CART_MEM_SIZE; a += 1 + (int)(rng() % 5))
        zorbel_poke(nullptr, cart.get(), a, (int)(rng() & 0xff));
    std::string code = random_code(rng, 3000);
    strcpy(cart->code, code.c_str());
    hash_cart(cart.get(), hash);
    // The digest is 40 hex characters, and strlen finding its end shows CART_HASH_SIZE leaves room
    // for the terminator.
    EXPECT_EQ(strlen(hash), 40u);
    EXPECT_EQ(std::string(hash), sha1sum(image_of(cart.get()))) << "filled cart";
    EXPECT_EQ(std::string(cart->code), code) << "hashing leaves the code alone";

    char other[CART_HASH_SIZE];
    // Flipping one bit of one byte must change the digest.
    zorbel_poke(nullptr, cart.get(), 0x4000, zorbel_peek(nullptr, cart.get(), 0x4000) ^ 1);
    hash_cart(cart.get(), other);
    EXPECT_STRNE(hash, other);
    EXPECT_EQ(std::string(other), sha1sum(image_of(cart.get()))) << "changed cart";

    // Changed back, and hashed again as it is: the digest of what it holds.
    zorbel_poke(nullptr, cart.get(), 0x4000, zorbel_peek(nullptr, cart.get(), 0x4000) ^ 1);
    // Two hashes in a row both match the first one, so a hash depends only on the cart's present
    // contents and not on earlier calls.
    for (int i = 0; i < 2; i++) {
        hash_cart(cart.get(), other);
        EXPECT_STREQ(hash, other) << i;
    }
}

// Map rows 32-63 and the sprite sheet's lower half are one set of bytes: an
// image fills both views.
TEST(CartImage, SharedAreaFillsMapAndSprites)
{
    std::vector<uint8_t> image(CART_IMAGE_SIZE, 0);
    // Tile 3 of map row 40 is byte 0x1000 + 8 * 128 + 3: sprite sheet row
    // 64 + 16, pixels 6 and 7 (low nibble first).
    image[0x1000 + 8 * 128 + 3] = 0x5c;
    cart_ptr cart = new_cart();
    load_zorbel_cart_32k(cart.get(), image.data());
    // The map keeps the whole byte as a tile number, while the sprite sheet splits it into pixel 6
    // = 0xc and pixel 7 = 0x5.
    EXPECT_EQ(cart->map->rows[40][3], 0x5c);
    EXPECT_EQ(cart->gfx->rows[80][6], 0xc);
    EXPECT_EQ(cart->gfx->rows[80][7], 0x5);
    char a[CART_HASH_SIZE], b[CART_HASH_SIZE];
    hash_cart(cart.get(), a);
    EXPECT_EQ(std::string(a), sha1sum(image));
    cart_ptr other = new_cart();
    image[0x1000 + 8 * 128 + 3] = 0;
    load_zorbel_cart_32k(other.get(), image.data());
    // Writing the byte through memory after loading must reach the same shared area, giving the
    // same digest as loading it from the image.
    zorbel_poke(nullptr, other.get(), 0x1000 + 8 * 128 + 3, 0x5c);
    hash_cart(other.get(), b);
    EXPECT_STREQ(a, b);
}

// dir is declared before path, so it is built first, as path's initializer needs it.
class CartImageFiles : public ::testing::Test
{
  protected:
    TempDir dir;
    std::string path = dir.file("cart.bin");
};

TEST_F(CartImageFiles, RawImagesOfTheWrongSizeOrFormAreRefused)
{
    cart_ptr cart = new_cart();
    std::string code;
    for (int i = 0; i < 50; i++)
        code += "circfill(64,64,i,8)\n";
    strcpy(cart->code, code.c_str());
    zorbel_poke(nullptr, cart.get(), ZORBEL_MEM_SFX, 0x2a);
    std::vector<uint8_t> image = image_of(cart.get());
    // The raw loader refuses code areas without a compression header (checked below), so the round
    // trip needs a compressed image.
    ASSERT_EQ(is_compressed_format_header(image.data() + ZORBEL_CART_MEM_SIZE), 2);

    write_bytes(path, image);
    cart_ptr back(load_zorbel_cart_raw(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->code), code);
    EXPECT_EQ(zorbel_peek(nullptr, back.get(), ZORBEL_MEM_SFX), 0x2a);

    // Empty, one byte, memory only, a partial size, and one byte either side of 0x8000: each size
    // is refused.
    for (size_t size : {0, 1, ZORBEL_CART_MEM_SIZE, 0x4308, 0x7fff, 0x8001}) {
        std::vector<uint8_t> cut = image;
        cut.resize(size, 0);
        write_bytes(path, cut);
        EXPECT_EQ(load_zorbel_cart_raw(path.c_str()), nullptr) << size;
    }
    std::vector<uint8_t> plain = image;
    // The right size, but the header's first byte is changed, so the code area no longer starts
    // with a known header.
    plain[ZORBEL_CART_MEM_SIZE] = 'x';
    write_bytes(path, plain);
    EXPECT_EQ(load_zorbel_cart_raw(path.c_str()), nullptr) << "no compression header";
    EXPECT_EQ(load_zorbel_cart_raw(dir.file("missing").c_str()), nullptr);
}

// Damaged code streams in an image of the right size decode what they can.
TEST_F(CartImageFiles, DamagedCodeStreamsLoadWithoutOverrun)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> image(CART_IMAGE_SIZE, 0);
        // Odd rounds use a pxa header, even rounds the ":c:" header; the rest is random bytes.
        const uint8_t *header = round & 1 ? (const uint8_t *)"\0pxa" : (const uint8_t *)":c:\0";
        memcpy(image.data() + ZORBEL_CART_MEM_SIZE, header, 4);
        for (int a = ZORBEL_CART_MEM_SIZE + 4; a < CART_IMAGE_SIZE; a++)
            image[a] = (uint8_t)rng();
        cart_ptr cart = new_cart();
        load_zorbel_cart_32k(cart.get(), image.data());
        // Whatever is decoded ends with a NUL inside the cart's code buffer.
        EXPECT_LE(strlen(cart->code), (size_t)VEMO_CART_CODE_SIZE - 1);
    }
}

TEST_F(CartImageFiles, BinAndHexMemoryFiles)
{
    // A short bin file fills memory from address 0 and leaves the rest zero; the code stays empty.
    write_bytes(path, {1, 2, 3});
    cart_ptr bin(load_zorbel_cart_bin(path.c_str()));
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(zorbel_peek(nullptr, bin.get(), 0), 1);
    EXPECT_EQ(zorbel_peek(nullptr, bin.get(), 2), 3);
    EXPECT_EQ(zorbel_peek(nullptr, bin.get(), 3), 0);
    EXPECT_EQ(zorbel_peek(nullptr, bin.get(), 0x42ff), 0);
    EXPECT_EQ(std::string(bin->code), "");

    // Two hex digits per byte, in either case; "zz" is not hex and leaves byte 2 zero.
    std::string hex = "0aFfzz";
    std::string text(hex.begin(), hex.end());
    // Padded to 0x8600 characters, which is 0x4300 bytes, so the final "7e" lands at address
    // 0x42ff.
    text += std::string(0x8600 - text.size() - 2, '0') + "7e";
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    cart_ptr h(load_zorbel_cart_hex(path.c_str()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(zorbel_peek(nullptr, h.get(), 0), 0x0a);
    EXPECT_EQ(zorbel_peek(nullptr, h.get(), 1), 0xff);
    EXPECT_EQ(zorbel_peek(nullptr, h.get(), 2), 0) << "unreadable pair";
    EXPECT_EQ(zorbel_peek(nullptr, h.get(), 0x42ff), 0x7e);

    EXPECT_EQ(load_zorbel_cart_bin(dir.file("missing").c_str()), nullptr);
    EXPECT_EQ(load_zorbel_cart_hex(dir.file("missing").c_str()), nullptr);
}

} // namespace
