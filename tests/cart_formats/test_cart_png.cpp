/*
 * Tests the PNG cart format from end to end. save_zorbel_cart_png draws a 160 x 205 picture from a
 * template, the cart's label, up to two title lines and a caption, then hides the cart image and a
 * short trailer in the low two bits of every channel. The file and stream loaders read the cart
 * back, or refuse the file and leave a reason in *png_load_error. The PngCart fixture puts a GUI
 * pod, a font pod and a palette into pstate and the global palette, and sends console lines and
 * status messages into the printed and messages vectors; TearDown puts all of these back. rgba_of
 * and write_rgba use lodepng as a second decoder and encoder, so tests can read and change pixels
 * directly.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lodepng.h>

#include "../framework/framework_fixture.h"
#include "../framework/png_bombs.h"
#include "vemo_bitmap.h"
#include "vemo_image.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_text.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_app_refs.h"
#include "zorbel_cart_image.h"
#include "zorbel_cart_png.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

namespace
{

// Deleter for cart_ptr. unique_ptr only calls it for a non-null pointer, so a failed load held in
// a cart_ptr needs no special case.
struct cart_deleter {
    void operator()(vemo_zorbel_cart *c) const
    {
        vemo_destroy_zorbel_cart(c);
    }
};
using cart_ptr = std::unique_ptr<vemo_zorbel_cart, cart_deleter>;

// Console lines seen through zorbel_console_listener. SetUp clears it, and tests compare it whole,
// so any console line a test does not expect makes that test fail.
std::vector<std::string> printed;
// The int argument is ignored; only the text is kept.
void listen(const char *text, int)
{
    printed.push_back(text);
}

// Each status message with its extra display time in milliseconds, fed through
// zorbel_cart_app_ref.show_message.
std::vector<std::pair<std::string, int>> messages;
void show(const char *text, int extra_ms)
{
    messages.push_back({text, extra_ms});
}

// The picture's RGBA bytes as another decoder sees them.
std::vector<uint8_t> rgba_of(const std::string &path, unsigned *w, unsigned *h)
{
    uint8_t *out = nullptr;
    EXPECT_EQ(lodepng_decode32_file(&out, w, h, path.c_str()), 0u);
    // RGBA gives four bytes per pixel, so w*h*4 bytes are copied into a vector the caller owns
    // before lodepng's buffer is freed.
    std::vector<uint8_t> v(out, out + (size_t)*w * *h * 4);
    free(out);
    return v;
}

void write_rgba(const std::string &path, const std::vector<uint8_t> &rgba, unsigned w, unsigned h)
{
    ASSERT_EQ(lodepng_encode32_file(path.c_str(), rgba.data(), w, h), 0u);
}

// A GUI pod with a template of stripes at its slot, a font whose glyphs all
// differ, a palette of well-apart colours, and the console and messages
// listened to.
class PngCart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Reset the hooks first so nothing set by an earlier test carries over; only show_message
        // is set here.
        zorbel_cart_app_refs_reset();
        zorbel_cart_app_ref.show_message = show;
        zorbel_console_listener = listen;
        printed.clear();
        messages.clear();
        // The global palette is swapped for the fixture's own, and TearDown puts the saved one
        // back.
        saved_palette = vemo_palette;
        vemo_palette = &palette;
        // Entries 0-15 and 128-143 get distinct colours; every other entry stays zero from
        // palette{}. For example, index 3 is (48, 207, 24) and index 131 is (56, 0, 255).
        for (int i = 0; i < 16; i++) {
            palette.colour[i] = {(uint8_t)(i * 16), (uint8_t)(255 - i * 16), (uint8_t)(i * 8)};
            palette.colour[128 + i] = {(uint8_t)(i * 16 + 8), 0, 255};
        }
        gui = vemo_create_pod(0);
        // Take every slot below PNG_CART_TEMPLATE, so the template bitmap added next lands at
        // exactly that index, as the ASSERT checks.
        for (int i = 0; i < PNG_CART_TEMPLATE; i++)
            cpod_get_free_item(gui);
        templ = vemo_create_bitmap(PNG_CART_W, PNG_CART_H, 32);
        for (int y = 0; y < PNG_CART_H; y++)
            for (int x = 0; x < PNG_CART_W; x++)
                ((uint32_t *)(void *)templ->rows[y])[x] =
                    0xff000000u | ((uint32_t)(x * 0x10305) ^ (uint32_t)(y << 10));
        ASSERT_EQ(cpod_add_item(gui, VEMO_ITEM_BITMAP, templ), PNG_CART_TEMPLATE);
        font = vemo_create_pod(0);
        // Each 3 x 5 glyph gets one pixel chosen by c mod 15 (row c%5, column c/5%3) and one in
        // column 0 at row c/15%5. For example, c=7 sets rows[2][1] and rows[0][0].
        for (int c = 0; c < 256; c++) {
            vemo_bitmap *g = vemo_create_bitmap(3, 5, 8);
            g->rows[c % 5][c / 5 % 3] = 1;
            g->rows[(c / 15) % 5][0] = 1;
            // Glyph c must sit at item index c, so character code c maps to item c of this pod.
            ASSERT_EQ(cpod_add_item(font, VEMO_ITEM_BITMAP, g), c);
        }
        // The save and the hand-built expected pictures both draw with these pods through pstate.
        pstate->gui_pod = gui;
        pstate->font_pod = font;
    }
    void TearDown() override
    {
        // Detach before destroying, so pstate keeps no pointers to freed pods between tests.
        pstate->gui_pod = nullptr;
        pstate->font_pod = nullptr;
        vemo_destroy_pod(font);
        vemo_destroy_pod(gui);
        vemo_palette = saved_palette;
        zorbel_console_listener = nullptr;
        zorbel_cart_app_refs_reset();
    }

    // A cart with every memory byte random and the given code.
    cart_ptr random_cart(const std::string &code, unsigned seed = 1)
    {
        // A seeded mt19937 makes each cart repeatable: the same seed gives the same memory bytes.
        std::mt19937 rng(seed);
        std::vector<uint8_t> image(CART_IMAGE_SIZE, 0);
        // Only the first ZORBEL_CART_MEM_SIZE bytes are random; the rest of the image stays zero
        // before load_zorbel_cart_32k reads it. The code is then set directly in the cart.
        for (int i = 0; i < ZORBEL_CART_MEM_SIZE; i++)
            image[i] = (uint8_t)rng();
        cart_ptr c(vemo_create_zorbel_cart());
        load_zorbel_cart_32k(c.get(), image.data());
        strcpy(c->code, code.c_str());
        return c;
    }
    std::vector<uint8_t> image_of(const vemo_zorbel_cart *c)
    {
        std::vector<uint8_t> image(CART_IMAGE_SIZE);
        // Gives the CART_IMAGE_SIZE bytes that a save embeds, so two carts can be compared by
        // their saved images.
        save_zorbel_cart_32k(c, image.data());
        return image;
    }
    int32_t load_error()
    {
        // Tests set this to -1 before a load when they need to prove the load wrote its own
        // result.
        return *zorbel_cart_app_ref.png_load_error;
    }

    TempDir dir;
    vemo_pod *gui = nullptr, *font = nullptr;
    vemo_bitmap *templ = nullptr;
    vemo_rgb_palette palette{};

  private:
    vemo_rgb_palette *saved_palette = nullptr;
};

} // namespace

TEST_F(PngCart, CarriesTheImageAndTrailerInTheLowBits)
{
    cart_ptr cart = random_cart("-- a title\nprint('hello')\n");
    std::string path = dir.file("game.zb.png");
    ASSERT_EQ(save_zorbel_cart_png(cart.get(), path.c_str()), PNG_CART_SAVED);

    // Read back bit by bit with another decoder: blue holds bits 0-1, green
    // 2-3, red 4-5, alpha 6-7.
    unsigned w, h;
    std::vector<uint8_t> rgba = rgba_of(path, &w, &h);
    ASSERT_EQ(w, (unsigned)PNG_CART_W);
    ASSERT_EQ(h, (unsigned)PNG_CART_H);
    // One carried byte per pixel: 160 x 205 = 32800 bytes hold the image, then the trailer, then
    // zero padding.
    std::vector<uint8_t> carried(w * h);
    for (size_t k = 0; k < carried.size(); k++) {
        const uint8_t *p = &rgba[k * 4];
        // Rebuild each byte from the two low bits of each channel. For example, low bits B=1, G=2,
        // R=3, A=0 give 1 | 8 | 48 | 0 = 57.
        carried[k] = (uint8_t)((p[2] & 3) | (p[1] & 3) << 2 | (p[0] & 3) << 4 | (p[3] & 3) << 6);
    }
    std::vector<uint8_t> expect = image_of(cart.get());
    // Five trailer bytes follow the image. The first, 27, is the version that the loaded cart
    // reports below.
    const uint8_t trailer[] = {27, 0, 2, 0, 'r'};
    expect.insert(expect.end(), trailer, trailer + 5);
    // Every pixel after the trailer is expected to carry 0.
    expect.resize(carried.size(), 0);
    EXPECT_EQ(carried, expect);

    cart_ptr back(load_zorbel_cart_png(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(load_error(), PNG_CART_LOADED);
    EXPECT_EQ(back->version, 27);
    EXPECT_STREQ(back->code, cart->code);
    EXPECT_EQ(image_of(back.get()), image_of(cart.get()));

    // The picture's own bits can change freely.
    std::mt19937 rng(7);
    // Give every channel, alpha included, random upper six bits while keeping the low two. The
    // same image must come back, so the loader reads nothing but those two bits.
    for (uint8_t &byte : rgba)
        byte = (uint8_t)((byte & 3) | (rng() & 0xfc));
    write_rgba(path, rgba, w, h);
    cart_ptr again(load_zorbel_cart_png(path.c_str()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(image_of(again.get()), image_of(cart.get()));
}

TEST_F(PngCart, EmptyCodeAndFromAStream)
{
    cart_ptr cart = random_cart("", 3);
    std::string path = dir.file("empty.zb.png");
    ASSERT_EQ(save_zorbel_cart_png(cart.get(), path.c_str()), PNG_CART_SAVED);
    std::string bytes = read_file(path);
    // The memory stream reads from bytes, which must outlive f; f is closed right after the load.
    vemo_stream *f = vemo_fopen_memory(&bytes[0], (int)bytes.size());
    cart_ptr back(load_zorbel_cart_png_from_file(f));
    vemo_fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->code, "");
    EXPECT_EQ(back->label, nullptr) << "only the file loader makes a label";
}

TEST_F(PngCart, RefusedFilesSayWhy)
{
    cart_ptr cart = random_cart("x=1");
    std::string good = dir.file("good.zb.png");
    ASSERT_EQ(save_zorbel_cart_png(cart.get(), good.c_str()), PNG_CART_SAVED);
    unsigned w, h;
    std::vector<uint8_t> rgba = rgba_of(good, &w, &h);

    std::string short_png = dir.file("short.png");
    // Drop the last row (w*4 bytes fewer) to get a valid 160 x 204 PNG of the wrong size.
    write_rgba(short_png, std::vector<uint8_t>(rgba.begin(), rgba.end() - w * 4), w, h - 1);
    std::string text = dir.file("text.png");
    write_file(text, "not a picture at all");
    std::string truncated = dir.file("cut.png");
    // A real cart PNG cut to 3000 bytes cannot be decoded, and is reported as NOT_PNG rather than
    // with an error of its own.
    write_file(truncated, read_file(good).substr(0, 3000));
    // The version byte is carried by pixel 0x8000.
    auto with_version = [&](int version) {
        std::vector<uint8_t> v = rgba;
        uint8_t *p = &v[0x8000 * 4];
        // The version is split two bits per channel, in the same order as the carried bytes. For
        // example, 28 = 0b00011100 gives blue 0, green 3, red 1 and alpha 0.
        p[2] = (p[2] & 0xfc) | (version & 3);
        p[1] = (p[1] & 0xfc) | (version >> 2 & 3);
        p[0] = (p[0] & 0xfc) | (version >> 4 & 3);
        p[3] = (p[3] & 0xfc) | (version >> 6 & 3);
        std::string path = dir.file("v" + std::to_string(version) + ".png");
        write_rgba(path, v, w, h);
        return path;
    };
    // 28 is one above the 27 that the writer stores.
    std::string newer = with_version(28);
    // A picture of the cart's size that holds no cart: opaque pixels give
    // every byte 0xc0 or more, a version far above ours and no writer's
    // trailer.
    std::string flat = dir.file("flat.png");
    std::vector<uint8_t> one_colour(w * h * 4);
    for (size_t i = 0; i < one_colour.size(); i++)
        one_colour[i] = i % 4 == 3 ? 0xff : 0x5a;
    write_rgba(flat, one_colour, w, h);

    struct Case {
        const char *what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"no file", dir.file("missing.png"), PNG_CART_NO_FILE},
        {"not a PNG", text, PNG_CART_NOT_PNG},
        {"cut short", truncated, PNG_CART_NOT_PNG},
        {"160 x 204", short_png, PNG_CART_WRONG_SIZE},
        {"version 28", newer, PNG_CART_NEWER_VERSION},
        {"one colour", flat, PNG_CART_NOT_PNG},
    };
    for (const Case &c : cases) {
        *zorbel_cart_app_ref.png_load_error = -1;
        EXPECT_EQ(load_zorbel_cart_png(c.path.c_str()), nullptr) << c.what;
        EXPECT_EQ(load_error(), c.error) << c.what;
    }
    // A null stream is refused as NO_FILE.
    EXPECT_EQ(load_zorbel_cart_png_from_file(nullptr), nullptr);
    EXPECT_EQ(load_error(), PNG_CART_NO_FILE);
    // Only the version-28 case prints to the console, and none of the refusals shows a status
    // message.
    EXPECT_EQ(printed, std::vector<std::string>{"future_version: 28"});
    EXPECT_TRUE(messages.empty());

    // A version up to ours loads as it is; a newer one only when asked to.
    cart_ptr older(load_zorbel_cart_png(with_version(5).c_str()));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->version, 5);
    int32_t accept = 1;
    // accept_future points at a nonzero flag that the loader reads; from here to the end of this
    // test, newer carts are accepted.
    zorbel_cart_app_ref.accept_future = &accept;
    cart_ptr future(load_zorbel_cart_png(newer.c_str()));
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(load_error(), PNG_CART_LOADED);
    EXPECT_EQ(future->version, 28);
    EXPECT_STREQ(future->code, "x=1");
    // Even with future carts accepted, the flat picture is still refused: accepting a newer
    // version does not make up for a missing cart.
    EXPECT_EQ(load_zorbel_cart_png(flat.c_str()), nullptr) << "no cart to accept";
    EXPECT_EQ(load_error(), PNG_CART_NOT_PNG);
    // The single message comes from the version-28 load; the refused flat picture adds none.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "loading future cart version");
}

// Every cart load tries the PNG form first, so any file given as a cart
// reaches this reader: a picture that is not 160 x 205 is refused from its
// header, and no amount of pixel data is inflated past what a cart holds.
TEST_F(PngCart, PicturesOfAnotherSizeAreRefusedBeforeDecoding)
{
    // Decoded to RGBA, this picture would need 16384*16384*4 = 1 GiB, far beyond the slack allowed
    // below. A full decode would fail the memory check.
    std::string bomb = png_bomb(16384, 16384);
    struct Case {
        const char *what;
        std::string bytes;
        int error;
    };
    // "Its header alone" is 33 bytes: the 8-byte signature plus the 25-byte IHDR chunk (length,
    // type, 13 data bytes, CRC). That is enough to read the size and refuse it. The last case has
    // the right size, so decoding starts, but its data running to 256 MiB must stop and be
    // reported as NOT_PNG.
    const Case cases[] = {
        {"a valid 16384 x 16384 picture", bomb, PNG_CART_WRONG_SIZE},
        {"its header alone", bomb.substr(0, 33), PNG_CART_WRONG_SIZE},
        {"a valid 160 x 204 picture", png_bomb(160, 204), PNG_CART_WRONG_SIZE},
        {"160 x 205 with data that runs on", png_overflowing(160, 205, 256u << 20),
         PNG_CART_NOT_PNG},
    };
    // Peak resident size before all cases; its growth after them must stay below BOMB_SLACK_KIB.
    long before = peak_resident_kib();
    for (const Case &c : cases) {
        // The same bytes are written under a name with .png and one without, and both must fail in
        // load_zorbel_cart_any_format as well.
        for (const char *name : {"bomb.zb.png", "bomb.zb"}) {
            std::string path = dir.file(name);
            write_file(path, c.bytes);
            LogCapture log;
            *zorbel_cart_app_ref.png_load_error = -1;
            EXPECT_EQ(load_zorbel_cart_png(path.c_str()), nullptr) << c.what;
            EXPECT_EQ(load_error(), c.error) << c.what;
            // "refused" appears in the log for the wrong-size cases and only for them; the
            // overflowing 160 x 205 case fails without that word.
            EXPECT_EQ(log.text().find("refused") != std::string::npos,
                      c.error == PNG_CART_WRONG_SIZE)
                << c.what;
            EXPECT_EQ(load_zorbel_cart_any_format(path.c_str()), nullptr) << c.what << " " << name;
        }
        std::string bytes = c.bytes;
        // The stream loader must give the same error as the file loader for the same bytes.
        vemo_stream *f = vemo_fopen_memory(&bytes[0], (int)bytes.size());
        EXPECT_EQ(load_zorbel_cart_png_from_file(f), nullptr) << c.what;
        EXPECT_EQ(load_error(), c.error) << c.what;
        vemo_fclose(f);
    }
    EXPECT_LT(peak_resident_kib() - before, BOMB_SLACK_KIB);
    // None of these refusals prints to the console.
    EXPECT_TRUE(printed.empty());

    // A cart beside them loads as ever, by either loader.
    cart_ptr cart = random_cart("x=1");
    std::string good = dir.file("good.zb.png");
    ASSERT_EQ(save_zorbel_cart_png(cart.get(), good.c_str()), PNG_CART_SAVED);
    cart_ptr back(load_zorbel_cart_any_format(good.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(load_error(), PNG_CART_LOADED);
    EXPECT_EQ(image_of(back.get()), image_of(cart.get()));
    // The file loaders give a label, unlike the stream loader in EmptyCodeAndFromAStream.
    EXPECT_NE(back->label, nullptr);
}

TEST_F(PngCart, CodeThatDoesNotFitWritesNoFile)
{
    std::mt19937 rng(5);
    std::string code;
    // 30000 random characters from the 90 between '!' and 'z' compress poorly. The save returns
    // CODE_TOO_BIG and leaves no file behind.
    for (int i = 0; i < 30000; i++)
        code += (char)('!' + rng() % 90);
    cart_ptr cart = random_cart(code);
    std::string path = dir.file("big.zb.png");
    EXPECT_EQ(save_zorbel_cart_png(cart.get(), path.c_str()), PNG_CART_CODE_TOO_BIG);
    EXPECT_FALSE(vemo_file_exists(path.c_str()));

    cart_ptr small = random_cart("x=1");
    LogCapture log;
    // The parent folder does not exist, so the write fails and the failure is logged.
    EXPECT_EQ(save_zorbel_cart_png(small.get(), dir.file("no/such/folder.png").c_str()),
              PNG_CART_WRITE_FAILED);
    EXPECT_NE(log.text(), "");
}

// The picture a saved cart shows: the upper six bits of each channel.
static std::vector<uint32_t> shown(const vemo_bitmap *b)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++)
            v.push_back(((const uint32_t *)(const void *)b->rows[y])[x] & 0xfcfcfcfcu);
    return v;
}

TEST_F(PngCart, PictureShowsLabelTitleLinesAndCaption)
{
    std::string forty(40, 'a');
    // forty holds letters a to z and then a to n: 40 characters with no blank.
    for (int i = 0; i < 40; i++)
        forty[i] = (char)('a' + i % 26);
    const std::string first31 = forty.substr(0, 31);
    struct Case {
        const char *what;
        std::string code;
        const char *line1; // null: nothing drawn
        const char *line2;
    };
    // Only first lines that start with "--" are drawn. One blank after the dashes is skipped, and
    // each line is cut to 31 characters. A second line that does not start with "--" is not drawn.
    const Case cases[] = {
        {"dashes, a blank, a title", "-- my title\n-- by me\nx=1", "my title", "by me"},
        {"no dashes on the first line", "my title\n--by me", nullptr, "by me"},
        {"only one blank is skipped", "--  two\nx", " two", nullptr},
        {"cut to 31 characters", "--" + forty, first31.c_str(), nullptr},
        {"a lone dash", "-x\n-", nullptr, nullptr},
        {"empty code", "", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        cart_ptr cart = random_cart(c.code);
        // An 8-bit 128 x 128 label striped with indices (x/8 + y/16) % 16; for example, x=20, y=40
        // gives 4.
        cart->label = vemo_create_bitmap(128, 128, 8);
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                cart->label->rows[y][x] = (uint8_t)((x / 8 + y / 16) % 16);
        // Index 130 uses palette entry 128+2 from SetUp, (40, 0, 255).
        cart->label->rows[5][6] = 130; // an extended colour
        std::string path = dir.file("look.zb.png");
        ASSERT_EQ(save_zorbel_cart_png(cart.get(), path.c_str()), PNG_CART_SAVED) << c.what;

        // The expected picture, built by hand: the template, the label at (16, 24), title lines at
        // y 167 and 175, and the caption at y 187, all at x 18.
        vemo_bitmap *want = vemo_create_bitmap(PNG_CART_W, PNG_CART_H, 32);
        vemo_blit(templ, want, 0, 0, 0, 0, PNG_CART_W, PNG_CART_H);
        vemo_blit(cart->label, want, 0, 0, 16, 24, 128, 128);
        if (c.line1)
            vemo_draw_text_ex(want, c.line1, font, 18, 167, VEMO_TEXT_ONE_COLOUR,
                              (int32_t)0xfffff8f0);
        if (c.line2)
            vemo_draw_text_ex(want, c.line2, font, 18, 175, VEMO_TEXT_ONE_COLOUR,
                              (int32_t)0xfffff8f0);
        vemo_draw_text_ex(want, "zorbel cartridge", font, 18, 187, VEMO_TEXT_ONE_COLOUR,
                          (int32_t)0xffa0a0a0);
        vemo_bitmap *got = vemo_load_png(path.c_str());
        ASSERT_NE(got, nullptr);
        // Compared on the upper six bits only, since the low bits carry cart data.
        EXPECT_TRUE(shown(got) == shown(want)) << c.what;
        vemo_destroy_bitmap(got);
        vemo_destroy_bitmap(want);

        // The loaded cart's label comes back from the picture.
        cart_ptr back(load_zorbel_cart_png(path.c_str()));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->label, nullptr);
        bool same = true;
        for (int y = 0; y < 128; y++)
            same = same && memcmp(back->label->rows[y], cart->label->rows[y], 128) == 0;
        EXPECT_TRUE(same) << c.what;
    }
}

// A comment line drawn on its own, anywhere: only a line that starts with
// "--", without the dashes and one blank, cut at its line break or after 31
// characters.
TEST_F(PngCart, CommentLineDrawsTheTextAfterTheDashes)
{
    std::string forty(40, 'a');
    for (int i = 0; i < 40; i++)
        forty[i] = (char)('a' + i % 26);
    struct Case {
        const char *what;
        std::string text;
        int x, y;
        std::string drawn; // "" when nothing is drawn
    };
    // "No blank" draws at the corner (0, 0). "--   far" keeps two of its three blanks, and "--"
    // alone draws nothing.
    const Case cases[] = {
        {"dashes and a blank", "-- my game", 18, 167, "my game"},
        {"no blank", "--my game", 0, 0, "my game"},
        {"one blank only is skipped", "--   far", 30, 40, "  far"},
        {"up to the line break", "-- first\n-- second", 5, 100, "first"},
        {"at most 31 characters", "--" + forty, 2, 9, forty.substr(0, 31)},
        {"31 characters before the line break", "-- " + forty.substr(0, 31) + "\nx", 2, 9,
         forty.substr(0, 31)},
        {"part off the bitmap's edge", "-- edge", 150, 200, "edge"},
        {"one dash", "- not", 18, 167, ""},
        {"dashes later on", "x -- not", 18, 167, ""},
        {"code", "x=1", 18, 167, ""},
        {"dashes alone", "--", 18, 167, ""},
        {"empty", "", 18, 167, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // got and want start as the same opaque background, so any difference can only come from
        // text.
        vemo_bitmap *got = vemo_create_bitmap(160, 205, 32);
        vemo_bitmap *want = vemo_create_bitmap(160, 205, 32);
        vemo_rectfill(got, 0, 0, 159, 204, (int32_t)0xff102030);
        vemo_rectfill(want, 0, 0, 159, 204, (int32_t)0xff102030);
        draw_cart_comment(got, c.text.c_str(), c.x, c.y);
        if (!c.drawn.empty())
            vemo_draw_text_ex(want, c.drawn.c_str(), font, c.x, c.y, VEMO_TEXT_ONE_COLOUR,
                              (int32_t)0xfffff8f0);
        EXPECT_TRUE(shown(got) == shown(want));
        // the text shows: the picture is no longer the plain background
        vemo_rectfill(want, 0, 0, 159, 204, (int32_t)0xff102030);
        // want is refilled with the bare background. got must differ from it exactly when text was
        // expected, so a case that draws nothing on both sides cannot pass by accident.
        EXPECT_EQ(shown(got) != shown(want), !c.drawn.empty());
        vemo_destroy_bitmap(got);
        vemo_destroy_bitmap(want);
    }
    // nothing to draw on, or nothing to draw
    draw_cart_comment(nullptr, "-- x", 0, 0);
    vemo_bitmap *b = vemo_create_bitmap(8, 8, 32);
    draw_cart_comment(b, nullptr, 0, 0);
    // Null text leaves the new 8 x 8 bitmap all zero.
    EXPECT_EQ(shown(b), std::vector<uint32_t>(64, 0));
    vemo_destroy_bitmap(b);
}
