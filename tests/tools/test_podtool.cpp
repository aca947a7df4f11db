/*
 * Tests podtool, run as a child process, against the shipped data pod and against pods built from
 * description files written into a fresh temporary folder. Dumps are parsed by regex into pods
 * keyed by name and items keyed by slot; built pods are loaded with the pod library, and their
 * bitmaps, streams, palettes and 32 KiB cart images are compared with the source files they came
 * from. Failing builds must exit 1, name the cause in their output and leave no out.pod.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_child.h"
#include "test_files.h"
#include "vemo_bitmap.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_image.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

namespace
{

// podtool run with these words; what it writes on standard error follows
// what it writes on standard output in .out.
child_run podtool(const std::vector<std::string> &words)
{
    std::vector<std::string> argv = {PODTOOL_PATH};
    argv.insert(argv.end(), words.begin(), words.end());
    child_run r = run_program(argv);
    // Appending loses the order between the two streams, so tests only search the joined text.
    r.out += r.err;
    return r;
}

std::string source_file(const std::string &relative)
{
    // A missing source reads as empty, which then shows as a mismatch.
    return read_file(std::string(ZORBEL_SOURCE_DIR) + "/" + relative);
}

// One item line of a dump, and the pods the dump shows.
struct DumpItem {
    std::string type;
    // Numbers the dump line leaves out stay 0.
    int size = 0, depth = 0, w = 0, h = 0;
    std::string name, text;
};
struct DumpPod {
    int count = 0;
    std::map<int, DumpItem> items;
};

std::map<std::string, DumpPod> parse_dump(const std::string &text)
{
    std::map<std::string, DumpPod> pods;
    // Matches a line like '  pod "gui"  250 items': indent, quoted name, two spaces, count.
    std::regex pod_line(R"re(^ *pod "([^"]*)"  (\d+) items$)re");
    // Groups: 1 slot, 2 type, 3 size, 4 depth, 5 and 6 width and height, 7 quoted name, 8 the text
    // after '='. The trailing .* lets extra words such as a cart hash follow.
    std::regex item_line(
        R"re(^ *slot +(\d+)  (\w+) +(?:size +(\d+))?(?:  depth +(\d+)  (\d+)x(\d+))?(?:  "([^"]*)")?(?: = "([^"]*)")?.*$)re");
    // Items are indented two more than their pod, which may nest in a file
    // item of another pod.
    std::map<size_t, std::string> pod_at_indent;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        size_t indent = line.find_first_not_of(' ');
        if (std::regex_match(line, m, pod_line)) {
            // A later pod at the same indent replaces the earlier one there; two pods with one
            // name share an entry.
            pod_at_indent[indent] = m[1];
            pods[m[1]].count = std::stoi(m[2]);
        } else if (std::regex_match(line, m, item_line)) {
            DumpItem item;
            item.type = m[2];
            item.size = m[3].matched ? std::stoi(m[3]) : 0;
            item.depth = m[4].matched ? std::stoi(m[4]) : 0;
            item.w = m[5].matched ? std::stoi(m[5]) : 0;
            item.h = m[6].matched ? std::stoi(m[6]) : 0;
            item.name = m[7];
            item.text = m[8];
            // A pod at indent 2 has its items at 4, looked up as pod_at_indent[2]. An item with no
            // pod two spaces out is filed under the empty name.
            pods[pod_at_indent[indent - 2]].items[std::stoi(m[1])] = item;
        }
    }
    return pods;
}

TEST(DataPod, DumpShowsTheBundleLayout)
{
    child_run r = podtool({"dump", DATA_POD_PATH});
    ASSERT_EQ(r.status, 0) << r.out;
    std::map<std::string, DumpPod> pods = parse_dump(r.out);

    const DumpPod &data = pods["data"];
    // The first 2000 characters keep the failure message short.
    ASSERT_EQ(data.count, 5) << r.out.substr(0, 2000);
    EXPECT_EQ(data.items.at(0).type, "file");
    EXPECT_EQ(data.items.at(0).name, "system.zb");
    EXPECT_EQ(data.items.at(1).name, "gui.pod");
    EXPECT_EQ(data.items.at(2).name, "font.pod");
    // The head cart and the carts it offers, as 32 KiB images shown with the
    // hash they are known by: the SHA-1 of the image, by the system's tool.
    vemo_pod *bundle = vemo_load_pod(DATA_POD_PATH);
    ASSERT_NE(bundle, nullptr);
    const char *carts[] = {"launcher.zb", "meteors.zb"};
    for (int slot = 3; slot <= 4; slot++) {
        const DumpItem &item = data.items.at(slot);
        EXPECT_EQ(item.type, "file") << slot;
        EXPECT_EQ(item.name, carts[slot - 3]);
        EXPECT_EQ(item.size, CART_IMAGE_SIZE) << slot;
        std::smatch m;
        // The hash must close the slot's line, after two spaces and 'cart'.
        std::regex line("slot +" + std::to_string(slot) + " .*  cart ([0-9a-f]{40})\\n");
        ASSERT_TRUE(std::regex_search(r.out, m, line)) << slot;
        vemo_stream *s = (vemo_stream *)cpod_get_item(bundle, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(s, nullptr);
        // The image is written out so sha1sum can hash it; the file goes at the end of each pass.
        TempFile image(std::string((const char *)s->data, (size_t)s->size));
        child_run sum = run_program({"sha1sum", image.path()});
        // sha1sum prints the 40 hex digits first.
        EXPECT_EQ(sum.out.substr(0, 40), m[1].str()) << slot;
    }
    vemo_destroy_pod(bundle);

    const DumpPod &gui = pods["gui"];
    EXPECT_GE(gui.count, 250);
    EXPECT_EQ(gui.items.at(1).type, "palette");
    EXPECT_EQ(gui.items.at(1).size, 768);
    EXPECT_EQ(gui.items.at(4).type, "file");
    EXPECT_EQ(gui.items.at(4).text, "zorbel");
    struct Picture {
        // Only depth is checked when w is 0.
        int first, last, depth, w, h; // w 0: any size
    } pictures[] = {
        {2, 2, 8, 40, 10},        // logo
        {6, 6, 32, 0, 0},         // window icon
        {145, 145, 32, 160, 205}, // cart template
        {168, 175, 8, 0, 0},      // key configuration pictures
        {188, 188, 8, 7, 7},      // favourite mark
        {212, 223, 8, 12, 12},    // loading spinner
        {226, 226, 8, 15, 15},    // mouse
        {227, 227, 8, 17, 15},    // keyboard
        {229, 244, 8, 12, 12},    // download spinner
        {245, 245, 8, 7, 7},      // menu pointer
        {246, 246, 8, 0, 0},      // controls picture
        {247, 248, 8, 7, 7},      // buttons up and pressed
        {249, 249, 32, 0, 0},     // TV frame
    };
    // Slots 1 (palette) and 4 (file) are named up front so the filler check skips them.
    std::set<int> named = {1, 4};
    for (const Picture &p : pictures) {
        for (int slot = p.first; slot <= p.last; slot++) {
            named.insert(slot);
            ASSERT_TRUE(gui.items.count(slot)) << slot;
            const DumpItem &item = gui.items.at(slot);
            EXPECT_EQ(item.type, "bitmap") << slot;
            EXPECT_EQ(item.depth, p.depth) << slot;
            // A filler is one pixel, so a real picture has w*h above 1.
            EXPECT_GT(item.w * item.h, 1) << "slot " << slot << " holds a filler";
            if (p.w) {
                EXPECT_EQ(item.w, p.w) << slot;
                EXPECT_EQ(item.h, p.h) << slot;
            }
        }
    }
    // Every slot not listed must be a one-pixel filler.
    for (const auto &[slot, item] : gui.items) {
        if (!named.count(slot)) {
            EXPECT_EQ(item.type, "bitmap") << slot;
            EXPECT_EQ(item.w * item.h, 1) << "slot " << slot << " should be a filler";
        }
    }

    const DumpPod &font = pods["font"];
    ASSERT_EQ(font.count, 256);
    for (int c = 0; c < 256; c++) {
        ASSERT_TRUE(font.items.count(c)) << c;
        const DumpItem &glyph = font.items.at(c);
        EXPECT_EQ(glyph.type, "bitmap") << c;
        EXPECT_EQ(glyph.depth, 8) << c;
        // Glyphs 0-127 are 3 wide, 128-255 are 7, all 5 high.
        EXPECT_EQ(glyph.w, c < 128 ? 3 : 7) << c;
        EXPECT_EQ(glyph.h, 5) << c;
    }
}

vemo_pod *inner_pod(vemo_pod *data, int slot)
{
    vemo_stream *item = (vemo_stream *)cpod_get_item(data, slot, VEMO_ITEM_STREAM);
    if (!item)
        return nullptr;
    // Reading starts from the stream's beginning, wherever an earlier read left it.
    item->position = 0;
    return vemo_load_pod_file("inner", item);
}

// The palette as assets/palette.txt gives it: "index RRGGBB name" lines.
std::map<int, vemo_rgb> palette_source()
{
    std::map<int, vemo_rgb> out;
    std::istringstream lines(source_file("assets/palette.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        // '#' starts a comment; a line without a decimal index and a hex colour is skipped.
        line = line.substr(0, line.find('#'));
        int index;
        unsigned rgb;
        if (sscanf(line.c_str(), "%d %x", &index, &rgb) == 2)
            out[index] = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
    }
    return out;
}

TEST(DataPod, ContentMatchesItsSources)
{
    vemo_pod *data = vemo_load_pod(DATA_POD_PATH);
    ASSERT_NE(data, nullptr);

    // Slot 0: a text cart whose sound effect 0 (the boot sound) has notes.
    vemo_stream *cart = (vemo_stream *)cpod_get_item(data, 0, VEMO_ITEM_STREAM);
    ASSERT_NE(cart, nullptr);
    std::string text((const char *)cart->data, (size_t)cart->size);
    EXPECT_EQ(text.find("zorbel cartridge"), 0u);
    EXPECT_NE(text.find("\nversion 27\n"), std::string::npos);
    size_t sfx = text.find("\n__sfx__\n");
    ASSERT_NE(sfx, std::string::npos);
    // The first line after '__sfx__' (9 characters with its newlines) is sound effect 0.
    std::string boot = text.substr(sfx + 9, text.find('\n', sfx + 9) - sfx - 9);
    // 8 leading characters, then 32 notes of 5 characters each: 168 in all.
    ASSERT_EQ(boot.size(), 8u + 32 * 5);
    int audible = 0;
    for (int note = 0; note < 32; note++)
        audible += boot[8 + 5 * note + 3] != '0';
    EXPECT_GE(audible, 4);

    // Slots 3 and up: cart images of the sources in assets/carts. The
    // launcher offers exactly the carts of slots 4 and up.
    const char *sources[] = {"launcher.lua", "meteors.lua"};
    std::string launcher = source_file("assets/carts/launcher.lua");
    std::set<std::string> offered, bundled;
    std::regex offer("file=\"([^\"]+)\"");
    // Collects every file="..." value in the launcher source.
    for (std::sregex_iterator i(launcher.begin(), launcher.end(), offer), end; i != end; ++i)
        offered.insert((*i)[1].str());
    for (int slot = 3; slot < data->count; slot++) {
        vemo_stream *item = (vemo_stream *)cpod_get_item(data, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(item, nullptr) << slot;
        ASSERT_EQ(item->size, CART_IMAGE_SIZE) << slot;
        // Names from slot 4 on; equal sets mean each offered cart is bundled and nothing else is,
        // in any order.
        if (slot >= 4)
            bundled.insert(item->name);
        vemo_zorbel_cart *c = vemo_create_zorbel_cart();
        load_zorbel_cart_32k(c, item->data);
        // Only slots 3 and 4 have sources listed here.
        if (slot - 3 < 2) {
            EXPECT_EQ(std::string(c->code),
                      source_file("assets/carts/" + std::string(sources[slot - 3])));
        }
        if (slot == 4) {
            EXPECT_EQ(zorbel_peek(nullptr, c, 0x0005), 0x70) << "the ship's nose";
            EXPECT_EQ(zorbel_peek(nullptr, c, 0x3241), 2) << "sound effect 0's speed";
        }
        vemo_destroy_zorbel_cart(c);
    }
    EXPECT_EQ(offered, bundled);

    vemo_pod *gui = inner_pod(data, 1);
    ASSERT_NE(gui, nullptr);
    vemo_rgb_palette *pal = (vemo_rgb_palette *)cpod_get_item(gui, 1, VEMO_ITEM_PALETTE);
    ASSERT_NE(pal, nullptr);
    std::map<int, vemo_rgb> want = palette_source();
    // The source names 33 entries.
    ASSERT_EQ(want.size(), 33u);
    for (int i = 0; i < 256; i++) {
        // Indexes the source leaves out must be black.
        vemo_rgb w = want.count(i) ? want[i] : vemo_rgb{0, 0, 0};
        EXPECT_EQ(pal->colour[i].r, w.r) << i;
        EXPECT_EQ(pal->colour[i].g, w.g) << i;
        EXPECT_EQ(pal->colour[i].b, w.b) << i;
    }
    EXPECT_EQ(memcmp(&pal->colour[16], &pal->colour[0], 3), 0) << "16 repeats 0";
    // Pictures use the colours 0-15; 32-bit ones those colours or transparency.
    for (int slot = 0; slot < gui->count; slot++) {
        vemo_bitmap *b = (vemo_bitmap *)cpod_get_item(gui, slot, VEMO_ITEM_BITMAP);
        if (!b)
            continue;
        for (int y = 0; y < b->h; y++) {
            for (int x = 0; x < b->w; x++) {
                // 8-bit pixels are palette indexes below 16; 32-bit pixels are 0 for transparency
                // or opaque 0xAARRGGBB.
                uint32_t v = vemo_getpixel(b, x, y);
                if (b->bpp == 8) {
                    ASSERT_LT(v, 16u) << "slot " << slot;
                    continue;
                }
                if (v == 0)
                    continue;
                bool found = false;
                for (int c = 0; c < 16 && !found; c++)
                    found = v == (0xff000000u | pal->colour[c].r << 16 | pal->colour[c].g << 8 |
                                  pal->colour[c].b);
                ASSERT_TRUE(found) << "slot " << slot << " pixel " << std::hex << v;
            }
        }
    }

    // The font: glyph c in slot c, as the font source draws it.
    vemo_pod *font = inner_pod(data, 2);
    ASSERT_NE(font, nullptr);
    std::istringstream lines(source_file("assets/font/console_font.txt"));
    std::string line;
    int glyph = -1, row = 0, checked = 0;
    while (std::getline(lines, line)) {
        // ';' starts a comment, and trailing spaces go so the row length is the glyph's width.
        line = line.substr(0, line.find(';'));
        while (!line.empty() && isspace((unsigned char)line.back()))
            line.pop_back();
        if (line.empty())
            continue;
        // A 'glyph N' line sets the glyph and restarts its rows; each following line is one row,
        // '#' for a set pixel.
        if (sscanf(line.c_str(), "glyph %d", &glyph) == 1) {
            row = 0;
            continue;
        }
        vemo_bitmap *b = (vemo_bitmap *)cpod_get_item(font, glyph, VEMO_ITEM_BITMAP);
        ASSERT_NE(b, nullptr) << glyph;
        ASSERT_EQ((size_t)b->w, line.size()) << glyph;
        for (int x = 0; x < b->w; x++)
            EXPECT_EQ(vemo_getpixel(b, x, row) != 0, line[x] == '#') << glyph << " row " << row;
        row++;
        checked++;
    }
    // 256 glyphs of 5 rows: 1280 rows.
    EXPECT_EQ(checked, 256 * 5);
    vemo_destroy_pod(font);
    vemo_destroy_pod(gui);
    vemo_destroy_pod(data);
}

class PodToolBuild : public ::testing::Test
{
  protected:
    void write(const std::string &name, const std::string &text)
    {
        // Files go into the test's own folder, named as the descriptions refer to them.
        write_file(dir + "/" + name, text);
    }
    child_run build(const std::string &description)
    {
        write("test.desc", description);
        // Every build reads test.desc and writes out.pod in that folder.
        return podtool({"build", dir + "/test.desc", dir + "/out.pod"});
    }
    bool out_exists()
    {
        return std::ifstream(dir + "/out.pod").good();
    }
    TempDir temp;
    // Members start in declaration order, so temp exists before its path is copied here.
    const std::string dir = temp.path();
};

TEST_F(PodToolBuild, PacksEverySourceKind)
{
    write("colours.txt", "0 000000 black\n1 ff0000 red # comment\n7 ffffff white\n");
    // Two named pictures: dot is 3 by 3, other one pixel; the ';' line is a comment.
    write("pics.txt", "; two pictures\npicture dot\n.1.\n171\n.1.\n\npicture other\n7\n");
    write("bytes.hex", "00 01 fe ff # four bytes\n0a0b\n");
    write("inner.desc", "name inner\nbitmap 2 8 pics.txt:other\n");
    // 256 glyphs 2 wide and 5 high, all blank but 65, whose first two rows are '#.' and '.#'.
    write("font.txt", [] {
        std::string f;
        for (int c = 0; c < 256; c++)
            f += "glyph " + std::to_string(c) + "\n" + (c == 65 ? "#.\n.#\n" : "..\n..\n") +
                 "..\n..\n..\n";
        return f;
    }());
    // The name line carries a trailing comment; the two spaces in 'two  words' must survive into
    // the text item.
    child_run r = build("name outer   # the pod's name\n"
                        "palette 1 colours.txt\n"
                        "bitmap 3 8 pics.txt:dot\n"
                        "bitmap 4 32 pics.txt:dot\n"
                        "text 5 title two  words\n"
                        "hex 6 bytes bytes.hex\n"
                        "pod 7 inner.pod inner.desc\n"
                        "file 8 raw colours.txt\n"
                        "font 9 font.txt 7\n"
                        "fill 270\n");
    ASSERT_EQ(r.status, 0) << r.out;
    vemo_pod *pod = vemo_load_pod((dir + "/out.pod").c_str());
    ASSERT_NE(pod, nullptr);
    EXPECT_STREQ(pod->name, "outer");
    // The font at 9 fills slots 9 to 264, so fill 270 leaves fillers at 0, 2 and 265-269.
    EXPECT_EQ(pod->count, 270);
    for (int slot : {0, 2, 265, 269}) {
        vemo_bitmap *filler = (vemo_bitmap *)cpod_get_item(pod, slot, VEMO_ITEM_BITMAP);
        ASSERT_NE(filler, nullptr) << slot;
        EXPECT_EQ(filler->w * filler->h, 1) << slot;
    }
    vemo_bitmap *dot8 = (vemo_bitmap *)cpod_get_item(pod, 3, VEMO_ITEM_BITMAP);
    vemo_bitmap *dot32 = (vemo_bitmap *)cpod_get_item(pod, 4, VEMO_ITEM_BITMAP);
    ASSERT_TRUE(dot8 && dot32);
    // At depth 8 '.' is 0 and a digit is its index: row 1 of dot, '171', gives 1 and 7.
    EXPECT_EQ(vemo_getpixel(dot8, 0, 0), 0u);
    EXPECT_EQ(vemo_getpixel(dot8, 1, 1), 7u);
    EXPECT_EQ(vemo_getpixel(dot8, 0, 1), 1u);
    EXPECT_EQ(vemo_getpixel(dot32, 0, 0), 0u) << "'.' is transparent";
    // At depth 32 a digit takes its palette colour: 1 is ff0000, 7 is ffffff, each opaque.
    EXPECT_EQ(vemo_getpixel(dot32, 0, 1), 0xffff0000u);
    EXPECT_EQ(vemo_getpixel(dot32, 1, 1), 0xffffffffu);
    auto file_text = [&](int slot) {
        vemo_stream *s = (vemo_stream *)cpod_get_item(pod, slot, VEMO_ITEM_STREAM);
        // Shows the stream's name and bytes together, or 'none' when the slot has no stream.
        return s ? std::string(s->name) + "=" + std::string((const char *)s->data, (size_t)s->size)
                 : std::string("none");
    };
    EXPECT_EQ(file_text(5), "title=two  words");
    // '00 01 fe ff' and '0a0b' make six bytes; spaces between digits and the comment are ignored.
    EXPECT_EQ(file_text(6), std::string("bytes=\x00\x01\xfe\xff\x0a\x0b", 12));
    EXPECT_EQ(file_text(8), "raw=0 000000 black\n1 ff0000 red # comment\n7 ffffff white\n");
    vemo_pod *inner = inner_pod(pod, 7);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->name, "inner");
    EXPECT_NE(cpod_get_item(inner, 2, VEMO_ITEM_BITMAP), nullptr);
    // Glyph c is at 9 + c; its '#' pixels read back as 7, the font line's last word.
    vemo_bitmap *a = (vemo_bitmap *)cpod_get_item(pod, 9 + 65, VEMO_ITEM_BITMAP);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(vemo_getpixel(a, 0, 0), 7u);
    EXPECT_EQ(vemo_getpixel(a, 1, 0), 0u);
    EXPECT_EQ(vemo_getpixel(a, 1, 1), 7u);

    child_run d = podtool({"dump", dir + "/out.pod"});
    EXPECT_EQ(d.status, 0);
    // The inner pod counts 3 items, as its only described slot is 2.
    EXPECT_NE(d.out.find("pod \"inner\"  3 items"), std::string::npos) << d.out;
    vemo_destroy_pod(inner);
    vemo_destroy_pod(pod);
}

TEST_F(PodToolBuild, PacksCartImages)
{
    write("game.lua", "-- game\nfunction _draw() cls(1) end\n");
    // Two pixels to a byte, the first in the low half: '0123 4567' gives 0x10, 0x32, 0x54, 0x76.
    // Row 127 starts at 127 * 64 = 0x1fc0, so its last pixel 'f' lands in 0x1fff. A mem line's
    // bytes run on over the following lines.
    write("game.data", "# sprites, map and sounds\n"
                       "gfx 0\n0123 4567\n"
                       "gfx 127\n" +
                           std::string(127, '0') +
                           "f\n"
                           "map 0\n01 02\n"
                           "map 40\n00 00 00 5c\n"
                           "mem 3200\n280b\n2409\n"
                           "mem 3241 # speed\n02\n");
    // The second cart has no data file.
    child_run r = build("cart 0 game.zb game.lua game.data\ncart 1 bare.zb game.lua\n");
    ASSERT_EQ(r.status, 0) << r.out;
    vemo_pod *pod = vemo_load_pod((dir + "/out.pod").c_str());
    ASSERT_NE(pod, nullptr);
    for (int slot = 0; slot < 2; slot++) {
        vemo_stream *s = (vemo_stream *)cpod_get_item(pod, slot, VEMO_ITEM_STREAM);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, slot ? "bare.zb" : "game.zb");
        ASSERT_EQ(s->size, CART_IMAGE_SIZE);
        vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
        load_zorbel_cart_32k(cart, s->data);
        EXPECT_STREQ(cart->code, "-- game\nfunction _draw() cls(1) end\n");
        struct {
            int address, value;
        } bytes[] = {
            {0x0000, 0x10}, {0x0001, 0x32},
            {0x0003, 0x76}, {0x0004, 0}, // sprite row 0
            {0x1fff, 0xf0},              // row 127
            {0x2000, 0x01}, {0x2001, 0x02},
            {0x1403, 0x5c}, {ZORBEL_MEM_SFX, 0x28}, // map rows 0, 40
            {0x3201, 0x0b}, {0x3202, 0x24},
            {0x3203, 0x09}, {0x3241, 0x02}, // sound effect 0
        };
        // Without a data file the cart keeps a new cart's bytes (sound
        // effect 0's speed is 1).
        for (const auto &b : bytes)
            EXPECT_EQ(zorbel_peek(nullptr, cart, b.address), !slot                 ? b.value
                                                             : b.address == 0x3241 ? 1
                                                                                   : 0)
                << slot << std::hex << " at " << b.address;
        vemo_destroy_zorbel_cart(cart);
    }
    vemo_destroy_pod(pod);
}

// --head puts a cart file of any form at the top pod's slot 3, under its
// file name; nested pods and the other slots stay as described.
TEST_F(PodToolBuild, HeadCartReplacesSlotThree)
{
    write("launcher.lua", "-- launcher\n");
    // The head cart may be a text cart; it is checked and packed like the built ones.
    write("mine.zb", "zorbel cartridge // x\nversion 27\n__lua__\nprinth('mine')\n");
    write("inner.desc", "name inner\ncart 3 inner.zb launcher.lua\n");
    write("test.desc", "name data\ntext 0 a b\npod 1 inner.pod inner.desc\n"
                       "cart 3 launcher.zb launcher.lua\ncart 4 other.zb launcher.lua\n");
    auto head = [&](const std::string &cart) {
        return podtool({"build", dir + "/test.desc", dir + "/out.pod", "--head", cart});
    };
    child_run r = head(dir + "/mine.zb");
    ASSERT_EQ(r.status, 0) << r.out;
    vemo_pod *pod = vemo_load_pod((dir + "/out.pod").c_str());
    ASSERT_NE(pod, nullptr);
    auto code_at = [](const vemo_pod *p, int slot, std::string *name) {
        vemo_stream *s = (vemo_stream *)cpod_get_item(p, slot, VEMO_ITEM_STREAM);
        if (!s || s->size != CART_IMAGE_SIZE)
            return std::string("none");
        *name = s->name;
        vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
        load_zorbel_cart_32k(cart, s->data);
        std::string code = cart->code;
        vemo_destroy_zorbel_cart(cart);
        return code;
    };
    std::string name;
    EXPECT_EQ(code_at(pod, 3, &name), "printh('mine')");
    EXPECT_EQ(name, "mine.zb");
    // Slot 4 keeps the cart the description gives.
    EXPECT_EQ(code_at(pod, 4, &name), "-- launcher\n");
    vemo_pod *inner = inner_pod(pod, 1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(code_at(inner, 3, &name), "-- launcher\n") << "only the top pod's head cart";
    vemo_destroy_pod(inner);
    vemo_destroy_pod(pod);

    // A file that is not a cart stops the build and writes nothing.
    remove((dir + "/out.pod").c_str());
    write("junk.zb", "not a cart");
    const std::pair<std::string, std::string> bad_carts[] = {
        {dir + "/junk.zb", "not a cart (no text cart header"},
        {dir + "/missing.zb", "no such file"},
    };
    for (const auto &bad : bad_carts) {
        // the player's own reason comes with it
        for (const child_run &told : {head(bad.first), podtool({"check", bad.first})}) {
            EXPECT_EQ(told.status, 1) << bad.first;
            EXPECT_NE(told.out.find(bad.first + ": not a cart the player can load: " + bad.second),
                      std::string::npos)
                << told.out;
        }
        EXPECT_FALSE(out_exists()) << bad.first;
    }
    // check prints nothing and exits 0 for a cart that loads.
    r = podtool({"check", dir + "/mine.zb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "a cart the player loads";
}

// --no-head: the top pod ends before the head cart's slot, so the player
// boots no head cart; nested pods keep their own slots.
TEST_F(PodToolBuild, NoHeadLeavesOutTheHeadCartAndTheCartsAfterIt)
{
    write("launcher.lua", "-- launcher\n");
    write("inner.desc", "name inner\ncart 3 inner.zb launcher.lua\n");
    write("test.desc", "name data\ntext 0 a b\npod 1 inner.pod inner.desc\ntext 2 c d\n"
                       "cart 3 launcher.zb launcher.lua\ncart 4 other.zb launcher.lua\n");
    child_run r = podtool({"build", dir + "/test.desc", dir + "/out.pod", "--no-head"});
    ASSERT_EQ(r.status, 0) << r.out;
    vemo_pod *pod = vemo_load_pod((dir + "/out.pod").c_str());
    ASSERT_NE(pod, nullptr);
    // Slots 0-2 only: the head cart at 3 and the cart at 4 are gone.
    EXPECT_EQ(pod->count, 3);
    vemo_pod *inner = inner_pod(pod, 1);
    ASSERT_NE(inner, nullptr);
    // The inner pod keeps its own slot 3, so it still counts 4.
    EXPECT_EQ(inner->count, 4);
    EXPECT_NE(cpod_get_item(inner, 3, VEMO_ITEM_STREAM), nullptr);
    vemo_destroy_pod(inner);
    vemo_destroy_pod(pod);
}

TEST_F(PodToolBuild, BadDescriptionsStopWithTheLineAndNoOutput)
{
    write("colours.txt", "0 000000 black\n1 ff0000 red\n");
    write("pics.txt", "picture ragged\n11\n1\npicture odd\n1x\n");
    write("short_font.txt", "glyph 0\n.\n.\n.\n.\n.\n");
    // Each case is a whole description and a part of the message it must print; each must exit 1
    // and leave no out.pod.
    struct Case {
        const char *description;
        const char *message;
    } cases[] = {
        {"bitmap 3 8 pics.txt:ragged\n", "pics.txt:3: row is 1 wide"},
        {"palette 0 colours.txt\nbitmap 1 8 pics.txt:odd\n", "test.desc:2: "},
        {"palette 0 colours.txt\nbitmap 1 8 pics.txt:none\n", "no picture 'none'"},
        {"palette 5 colours.txt\nbitmap 2 8 pics.txt:ragged\n", "slot 2 is already taken"},
        {"bitmap 1 16 pics.txt:ragged\n", "depth is 8 or 32"},
        {"bitmap 1 8 missing.png\n", "test.desc:1"},
        {"frobnicate 1\n", "unknown directive 'frobnicate'"},
        {"file 1 x missing.bin\n", "cannot read"},
        {"font 0 short_font.txt 7\n", "glyph 1 has 0 rows"},
        {"text 1 0123456789012345678901234567890123456789012345678901234567890123 t\n",
         "longer than 63"},
        {"palette -1 colours.txt\n", "not a number"},
        {"pod 1 self test.desc\n", "nested deeper"},
        {"# nothing but a comment\n", "no items"},
        {"cart 3 a.zb\n", "'cart' takes"},
        {"cart 3 a.zb missing.lua\n", "cannot read"},
        {"cart 3 a.zb long.lua\n", "65535"},
        {"cart 3 a.zb nul.lua\n", "NUL byte at offset 2"},
        {"cart 3 a.zb noise.lua\n", "compressed code is over 15616 bytes"},
        {"cart 3 a.zb ok.lua missing.data\n", "missing.data"},
        {"cart 3 a.zb ok.lua hex.data\n", "hex.data:2: 'g' is not a hex digit"},
        {"cart 3 a.zb ok.lua early.data\n", "before any gfx"},
        {"cart 3 a.zb ok.lua wide.data\n", "128 pixels wide"},
        {"cart 3 a.zb ok.lua rows.data\n", "map rows are 0-63"},
        {"cart 3 a.zb ok.lua address.data\n", "is not 0-42ff"},
        {"cart 3 a.zb ok.lua past.data\n", "past address 42ff"},
        {"cart 3 a.zb ok.lua odd.data\n", "odd number of hex digits"},
    };
    write("ok.lua", "cls()\n");
    // One byte over the 65535 limit.
    write("long.lua", std::string(65536, 'a'));
    // The NUL sits at zero-based offset 2.
    write("nul.lua", std::string("ab\0c", 4));
    write("noise.lua", [] {
        std::string t;
        unsigned x = 1;
        for (int i = 0; i < 20000; i++) {
            // A fixed sequence, so the noise is the same each run; bytes are 1-255, so no NUL
            // error comes first.
            x = x * 1103515245u + 12345u;
            t += (char)(1 + (x >> 16) % 255);
        }
        return t;
    }());
    write("hex.data", "gfx 0\n01g\n");
    write("early.data", "00\n");
    // 129 pixels, one over 128.
    write("wide.data", "gfx 0\n" + std::string(129, '1') + "\n");
    // The second row after 63 would be row 64.
    write("rows.data", "map 63\n00\n00\n");
    // 0x4300 is one past 0x42ff.
    write("address.data", "mem 4300\n00\n");
    // Two bytes from 0x42ff: the second falls on 0x4300.
    write("past.data", "mem 42ff\n0000\n");
    // Three digits cannot make whole bytes.
    write("odd.data", "mem 0\n123\n");
    for (const Case &c : cases) {
        child_run r = build(c.description);
        EXPECT_EQ(r.status, 1) << c.description;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.description << r.out;
        EXPECT_FALSE(out_exists()) << c.description;
    }
    // A file that is not a pod fails with 1; an unknown command exits 2.
    EXPECT_EQ(podtool({"dump", dir + "/colours.txt"}).status, 1);
    EXPECT_EQ(podtool({"frobnicate"}).status, 2);
}

} // namespace
