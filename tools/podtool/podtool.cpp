// podtool: packs readable sources into a POD file, and lists what a POD file
// holds.
//
//   podtool build DESCRIPTION OUT.pod [--head CART | --no-head]
//   podtool check CART
//   podtool dump FILE.pod
//
// With --head, the cart at slot 3 of the top pod (the bundle's head cart,
// which the player boots) is the cart file CART, in any form the player
// loads, under its file name: a bundle that plays that cart. With --no-head
// the top pod ends before slot 3: the player then boots no head cart and
// runs the cart named on its command line with -run, whatever its size.
// check tells whether the player loads CART, and if not, why.
//
// A description is a text of one directive a line ('#' starts a comment);
// file names are taken from the description's own folder:
//
//   name NAME                    the pod's name
//   palette SLOT FILE            a palette from a palette text; also the
//                                colours 8-bit pictures are matched against
//   bitmap SLOT DEPTH SOURCE     a bitmap of 8 or 32 bits from a PNG file or
//                                from FILE:NAME, a picture of a picture text
//   font SLOT FILE INK           256 glyph bitmaps from a font text, glyph c
//                                at slot SLOT + c, ink pixels of colour INK
//   text SLOT NAME TEXT...       a file item holding the rest of the line
//   file SLOT NAME FILE          a file item holding the file's bytes
//   hex SLOT NAME FILE           a file item holding the bytes of a hex text
//   pod SLOT NAME DESCRIPTION    a file item holding the POD image that the
//                                other description builds
//   cart SLOT NAME CODE [DATA]   a file item holding a 32 KiB cart image:
//                                the code text of CODE, and the sprites, map
//                                and other memory bytes of the cart data
//                                text DATA (see read_cart_data)
//   fill COUNT                   1x1 bitmaps in the free slots below COUNT
//
// Slots are positional: they must rise, and the slots skipped in between get
// 1x1 bitmaps of colour 0.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lodepng.h>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_sound.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_image.h"
#include "zorbel_hex.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"

namespace
{

const int MAX_NESTING = 8;
const int HEAD_CART_SLOT = 3;

// The cart file --head puts in place of the description's head cart.
std::string head_cart;
// --no-head: the top pod's slots from the head cart's on are left out.
bool no_head = false;
const int GLYPHS = 256;
const int GLYPH_ROWS = 5;

struct build_error {
    std::string text;
};

[[noreturn]] void fail(const std::string &where, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw build_error{where + ": " + text};
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t piece[65536];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0)
        out.insert(out.end(), piece, piece + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

std::vector<std::string> read_lines(const std::string &path, const std::string &where)
{
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes))
        fail(where, "cannot read %s: %s", path.c_str(), strerror(errno));
    std::vector<std::string> lines(1);
    for (uint8_t c : bytes) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += (char)c;
    }
    return lines;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isspace((unsigned char)line[i]))
            i++;
        size_t start = i;
        while (i < line.size() && !isspace((unsigned char)line[i]))
            i++;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

int number(const std::string &word, int low, int high, const std::string &where)
{
    char *end = nullptr;
    long v = strtol(word.c_str(), &end, 10);
    if (word.empty() || *end || v < low || v > high)
        fail(where, "'%s' is not a number from %d to %d", word.c_str(), low, high);
    return (int)v;
}

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Palette text: "index RRGGBB name" a line, '#' comments.
void read_palette_text(const std::string &path, vemo_rgb_palette *p, const std::string &where)
{
    std::vector<std::string> lines = read_lines(path, where);
    for (size_t i = 0; i < lines.size(); i++) {
        std::string line = lines[i].substr(0, lines[i].find('#'));
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        std::string at = where + ": " + path + ":" + std::to_string(i + 1);
        if (w.size() < 2 || w[1].size() != 6)
            fail(at, "expected 'index RRGGBB name'");
        int index = number(w[0], 0, 255, at);
        int rgb[3];
        for (int k = 0; k < 3; k++) {
            int hi = zorbel_hex_value(w[1][2 * k]), lo = zorbel_hex_value(w[1][2 * k + 1]);
            if (hi < 0 || lo < 0)
                fail(at, "'%s' is not a colour", w[1].c_str());
            rgb[k] = hi * 16 + lo;
        }
        p->colour[index] = {(uint8_t)rgb[0], (uint8_t)rgb[1], (uint8_t)rgb[2]};
    }
}

// A picture: colour indices, -1 for transparent.
struct picture {
    int w = 0, h = 0;
    std::vector<int> pixels;
};

// Picture text: "picture NAME" followed by rows of '.' (transparent) and hex
// digits (colours 0-15); ';' starts a comment line.
picture read_picture_text(const std::string &path, const std::string &name,
                          const std::string &where)
{
    std::vector<std::string> lines = read_lines(path, where);
    picture pic;
    bool inside = false, found = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "picture") {
            if (inside)
                break;
            inside = w.size() == 2 && w[1] == name;
            found = found || inside;
            continue;
        }
        if (!inside || w.empty() || line[0] == ';')
            continue;
        std::string at = where + ": " + path + ":" + std::to_string(i + 1);
        const std::string &row = w[0];
        if (pic.w == 0)
            pic.w = (int)row.size();
        if ((int)row.size() != pic.w)
            fail(at, "row is %d wide, the picture %d", (int)row.size(), pic.w);
        for (char c : row) {
            int v = c == '.' ? -1 : zorbel_hex_value(c);
            if (v < 0 && c != '.')
                fail(at, "'%c' is neither '.' nor a hex digit", c);
            pic.pixels.push_back(v);
        }
        pic.h++;
    }
    if (!found || pic.h == 0)
        fail(where, "no picture '%s' in %s", name.c_str(), path.c_str());
    return pic;
}

struct builder {
    std::string folder;
    vemo_pod *pod = nullptr;
    vemo_rgb_palette colours = {};
    bool have_colours = false;
    int depth = 0;
};

uint32_t argb(const vemo_rgb &c)
{
    return 0xff000000u | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}

// The index 0-15 whose colour is exactly this one.
int match_colour(const builder &b, uint8_t r, uint8_t g, uint8_t bl, const std::string &where)
{
    for (int i = 0; i < 16; i++) {
        const vemo_rgb &c = b.colours.colour[i];
        if (c.r == r && c.g == g && c.b == bl)
            return i;
    }
    fail(where, "colour %02x%02x%02x is not one of the colours 0-15", r, g, bl);
}

picture read_png(const builder &b, const std::string &path, const std::string &where)
{
    unsigned char *rgba = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode32_file(&rgba, &w, &h, path.c_str());
    if (error)
        fail(where, "%s: %s", path.c_str(), lodepng_error_text(error));
    if (!b.have_colours) {
        free(rgba);
        fail(where, "PNG pictures need a palette line first");
    }
    picture pic;
    pic.w = (int)w;
    pic.h = (int)h;
    std::string problem;
    for (size_t i = 0; i < (size_t)w * h && problem.empty(); i++) {
        const unsigned char *p = rgba + 4 * i;
        try {
            pic.pixels.push_back(p[3] == 0 ? -1 : match_colour(b, p[0], p[1], p[2], where));
        } catch (const build_error &e) {
            problem = e.text;
        }
    }
    free(rgba);
    if (!problem.empty())
        throw build_error{problem};
    return pic;
}

void add(builder &b, int type, void *item, const std::string &where)
{
    if (!item)
        fail(where, "out of memory");
    if (cpod_add_item(b.pod, type, item) < 0)
        fail(where, "cannot add the item");
}

vemo_bitmap *new_bitmap(int w, int h, int bpp, const std::string &where)
{
    vemo_bitmap *bm = vemo_create_bitmap(w, h, bpp);
    if (!bm)
        fail(where, "cannot make a %dx%d bitmap", w, h);
    return bm;
}

void add_filler(builder &b, const std::string &where)
{
    add(b, VEMO_ITEM_BITMAP, new_bitmap(1, 1, 8, where), where);
}

void add_bitmap(builder &b, int bpp, const std::string &source, const std::string &where)
{
    picture pic;
    size_t colon = source.find(':');
    if (colon != std::string::npos)
        pic =
            read_picture_text(b.folder + source.substr(0, colon), source.substr(colon + 1), where);
    else
        pic = read_png(b, b.folder + source, where);
    if (bpp == 32 && !b.have_colours)
        fail(where, "32-bit pictures need a palette line first");
    vemo_bitmap *bm = new_bitmap(pic.w, pic.h, bpp, where);
    for (int y = 0; y < pic.h; y++) {
        for (int x = 0; x < pic.w; x++) {
            int v = pic.pixels[(size_t)y * pic.w + x];
            if (bpp == 8)
                bm->rows[y][x] = (uint8_t)(v < 0 ? 0 : v);
            else
                ((uint32_t *)bm->rows[y])[x] = v < 0 ? 0 : argb(b.colours.colour[v]);
        }
    }
    add(b, VEMO_ITEM_BITMAP, bm, where);
}

// Font text: "glyph CODE" followed by 5 rows of '#' (ink) and '.'; ';' starts
// a comment. Every code 0-255 must be there.
void add_font(builder &b, const std::string &path, int ink, const std::string &where)
{
    std::vector<std::string> lines = read_lines(path, where);
    std::vector<std::vector<std::string>> glyphs(GLYPHS);
    int current = -1;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string line = lines[i].substr(0, lines[i].find(';'));
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        std::string at = where + ": " + path + ":" + std::to_string(i + 1);
        if (w[0] == "glyph") {
            current = w.size() == 2 ? number(w[1], 0, GLYPHS - 1, at) : -1;
            if (current < 0 || !glyphs[current].empty())
                fail(at, "bad or repeated glyph line");
            continue;
        }
        if (current < 0 || glyphs[current].size() == GLYPH_ROWS)
            fail(at, "row outside a glyph");
        if (w[0].find_first_not_of("#.") != std::string::npos)
            fail(at, "rows hold only '#' and '.'");
        if (!glyphs[current].empty() && w[0].size() != glyphs[current][0].size())
            fail(at, "rows of one glyph differ in width");
        glyphs[current].push_back(w[0]);
    }
    for (int c = 0; c < GLYPHS; c++) {
        if (glyphs[c].size() != GLYPH_ROWS)
            fail(where, "%s: glyph %d has %d rows", path.c_str(), c, (int)glyphs[c].size());
        int w = (int)glyphs[c][0].size();
        vemo_bitmap *bm = new_bitmap(w, GLYPH_ROWS, 8, where);
        for (int y = 0; y < GLYPH_ROWS; y++)
            for (int x = 0; x < w; x++)
                bm->rows[y][x] = glyphs[c][y][x] == '#' ? (uint8_t)ink : 0;
        add(b, VEMO_ITEM_BITMAP, bm, where);
    }
}

void add_file(builder &b, const std::string &name, const void *data, size_t n,
              const std::string &where)
{
    if (name.size() >= VEMO_POD_FILE_NAME_SIZE)
        fail(where, "file name '%s' is longer than %d characters", name.c_str(),
             VEMO_POD_FILE_NAME_SIZE - 1);
    if (n > 0x3fffffff)
        fail(where, "file too large");
    vemo_stream *s = vemo_create_buffer((int)n);
    if (!s)
        fail(where, "out of memory");
    if (n > 0)
        memcpy(s->data, data, n);
    s->size = (int32_t)n;
    strcpy(s->name, name.c_str());
    add(b, VEMO_ITEM_STREAM, s, where);
}

std::vector<uint8_t> read_hex_text(const std::string &path, const std::string &where)
{
    std::vector<std::string> lines = read_lines(path, where);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string line = lines[i].substr(0, lines[i].find('#'));
        std::string digits;
        for (char c : line) {
            if (isspace((unsigned char)c))
                continue;
            if (zorbel_hex_value(c) < 0)
                fail(where + ": " + path + ":" + std::to_string(i + 1), "'%c' is not a hex digit",
                     c);
            digits += c;
        }
        if (digits.size() % 2)
            fail(where + ": " + path + ":" + std::to_string(i + 1), "odd number of hex digits");
        for (size_t k = 0; k < digits.size(); k += 2)
            out.push_back(
                (uint8_t)(zorbel_hex_value(digits[k]) * 16 + zorbel_hex_value(digits[k + 1])));
    }
    return out;
}

std::vector<uint8_t> build_pod_image(const std::string &description, int depth);

// Cart data text: sections headed by one line each, holding hex digits.
//   gfx ROW    each following line is one sprite sheet row of pixels, one
//              digit a pixel, from row ROW on
//   map ROW    each following line is one map row of tiles, two digits a
//              tile, from row ROW on
//   mem ADDR   the bytes, two digits each, from address ADDR (hex) on,
//              running on across lines (sprite flags, music, sound effects)
// Blanks are ignored; '#' starts a comment.
void read_cart_data(vemo_zorbel_cart *cart, const std::string &path, const std::string &where)
{
    std::vector<std::string> lines = read_lines(path, where);
    std::string section;
    int row = 0, address = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string at = where + ": " + path + ":" + std::to_string(i + 1);
        std::string line = lines[i].substr(0, lines[i].find('#'));
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "gfx" || w[0] == "map" || w[0] == "mem") {
            if (w.size() != 2)
                fail(at, "'%s' takes one number", w[0].c_str());
            section = w[0];
            if (section == "mem") {
                char *end = nullptr;
                long a = strtol(w[1].c_str(), &end, 16);
                if (!end || *end || a < 0 || a >= ZORBEL_CART_MEM_SIZE)
                    fail(at, "address '%s' is not 0-42ff", w[1].c_str());
                address = (int)a;
            } else {
                row = number(w[1], 0, section == "gfx" ? 127 : 63, at);
            }
            continue;
        }
        std::string digits;
        for (const std::string &word : w)
            digits += word;
        for (char c : digits)
            if (zorbel_hex_value(c) < 0)
                fail(at, "'%c' is not a hex digit", c);
        if (section.empty())
            fail(at, "hex digits before any gfx, map or mem line");
        if (section == "gfx") {
            if (row > 127 || digits.size() > 128)
                fail(at, "sprite sheet rows are 0-127 and 128 pixels wide");
            for (size_t x = 0; x < digits.size(); x++) {
                int a = row * 64 + (int)x / 2;
                int byte = zorbel_peek(nullptr, cart, a);
                int v = zorbel_hex_value(digits[x]);
                byte = x & 1 ? (byte & 0x0f) | v << 4 : (byte & 0xf0) | v;
                zorbel_poke(nullptr, cart, a, byte);
            }
            row++;
            continue;
        }
        if (digits.size() % 2)
            fail(at, "odd number of hex digits");
        int n = (int)digits.size() / 2;
        if (section == "map") {
            if (row > 63 || n > 128)
                fail(at, "map rows are 0-63 and 128 tiles wide");
            address = ZORBEL_MEM_MAP + row * 128;
            if (row >= 32)
                address = ZORBEL_MEM_GFX_MAP + (row - 32) * 128;
            row++;
        } else if (address + n > ZORBEL_CART_MEM_SIZE) {
            fail(at, "bytes run past address 42ff");
        }
        for (int k = 0; k < n; k++)
            zorbel_poke(nullptr, cart, address + k,
                        zorbel_hex_value(digits[2 * k]) * 16 + zorbel_hex_value(digits[2 * k + 1]));
        if (section == "mem")
            address += n;
    }
}

std::vector<uint8_t> build_cart_image(const std::string &code_path, const std::string &data_path,
                                      const std::string &where)
{
    std::vector<uint8_t> code;
    if (!read_whole_file(code_path, code))
        fail(where, "cannot read %s", code_path.c_str());
    if (code.size() > 65535)
        fail(where, "%s: code is %d characters; at most 65535 fit", code_path.c_str(),
             (int)code.size());
    for (size_t i = 0; i < code.size(); i++)
        if (code[i] == 0)
            fail(where, "%s: NUL byte at offset %d", code_path.c_str(), (int)i);
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (!cart)
        fail(where, "out of memory");
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    try {
        memcpy(cart->code, code.data(), code.size());
        if (!data_path.empty())
            read_cart_data(cart, data_path, where);
        if (save_zorbel_cart_32k(cart, image.data()) != CART_IMAGE_OK)
            fail(where, "%s: compressed code is over %d bytes", code_path.c_str(),
                 CART_IMAGE_CODE_SIZE);
    } catch (...) {
        vemo_destroy_zorbel_cart(cart);
        throw;
    }
    vemo_destroy_zorbel_cart(cart);
    return image;
}

// A cart file of any form as a 32 KiB cart image.
std::vector<uint8_t> head_cart_image(const std::string &path)
{
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path.c_str());
    if (!cart)
        fail(path, "not a cart the player can load: %s", cart_load_problem(path.c_str()));
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    int status = save_zorbel_cart_32k(cart, image.data());
    vemo_destroy_zorbel_cart(cart);
    if (status != CART_IMAGE_OK)
        fail(path, "the cart does not fit in a cart image (its code is too large)");
    return image;
}

// Everything after the first `skip` words of a line, as written.
std::string rest_of_line(const std::string &line, int skip)
{
    size_t i = 0;
    for (int k = 0; k < skip; k++) {
        while (i < line.size() && isspace((unsigned char)line[i]))
            i++;
        while (i < line.size() && !isspace((unsigned char)line[i]))
            i++;
    }
    while (i < line.size() && isspace((unsigned char)line[i]))
        i++;
    size_t end = line.size();
    while (end > i && isspace((unsigned char)line[end - 1]))
        end--;
    return line.substr(i, end - i);
}

void run_directive(builder &b, const std::string &line, const std::vector<std::string> &w,
                   const std::string &at)
{
    const std::string &op = w[0];
    auto need = [&](size_t n) {
        if (w.size() != n)
            fail(at, "'%s' takes %d words", op.c_str(), (int)n - 1);
    };
    if (op == "name") {
        need(2);
        if (w[1].size() >= VEMO_POD_NAME_SIZE)
            fail(at, "pod name longer than %d characters", VEMO_POD_NAME_SIZE - 1);
        strcpy(b.pod->name, w[1].c_str());
        return;
    }
    if (op == "fill") {
        need(2);
        int count = number(w[1], 0, 65536, at);
        while (b.pod->count < count)
            add_filler(b, at);
        return;
    }
    if (w.size() < 2)
        fail(at, "'%s' needs a slot", op.c_str());
    int slot = number(w[1], 0, 65535, at);
    if (slot < b.pod->count)
        fail(at, "slot %d is already taken (slots must rise)", slot);
    if (no_head && b.depth == 0 && slot >= HEAD_CART_SLOT)
        return;
    while (b.pod->count < slot)
        add_filler(b, at);
    if (op == "palette") {
        need(3);
        read_palette_text(b.folder + w[2], &b.colours, at);
        b.have_colours = true;
        vemo_rgb_palette *p = vemo_create_palette();
        if (p)
            *p = b.colours;
        add(b, VEMO_ITEM_PALETTE, p, at);
    } else if (op == "bitmap") {
        need(4);
        int bpp = number(w[2], 8, 32, at);
        if (bpp != 8 && bpp != 32)
            fail(at, "depth is 8 or 32");
        add_bitmap(b, bpp, w[3], at);
    } else if (op == "font") {
        need(4);
        add_font(b, b.folder + w[2], number(w[3], 1, 255, at), at);
    } else if (op == "text") {
        if (w.size() < 4)
            fail(at, "'text' takes a slot, a name and the text");
        std::string text = rest_of_line(line, 3);
        add_file(b, w[2], text.data(), text.size(), at);
    } else if (op == "file") {
        need(4);
        std::vector<uint8_t> bytes;
        if (!read_whole_file(b.folder + w[3], bytes))
            fail(at, "cannot read %s", (b.folder + w[3]).c_str());
        add_file(b, w[2], bytes.data(), bytes.size(), at);
    } else if (op == "hex") {
        need(4);
        std::vector<uint8_t> bytes = read_hex_text(b.folder + w[3], at);
        add_file(b, w[2], bytes.data(), bytes.size(), at);
    } else if (op == "cart" && slot == HEAD_CART_SLOT && b.depth == 0 && !head_cart.empty()) {
        std::vector<uint8_t> image = head_cart_image(head_cart);
        size_t base = head_cart.find_last_of('/');
        add_file(b, base == std::string::npos ? head_cart : head_cart.substr(base + 1),
                 image.data(), image.size(), at);
    } else if (op == "cart") {
        if (w.size() != 4 && w.size() != 5)
            fail(at, "'cart' takes a slot, a name, a code file and an optional data file");
        std::vector<uint8_t> image =
            build_cart_image(b.folder + w[3], w.size() == 5 ? b.folder + w[4] : "", at);
        add_file(b, w[2], image.data(), image.size(), at);
    } else if (op == "pod") {
        need(4);
        std::vector<uint8_t> image = build_pod_image(b.folder + w[3], b.depth + 1);
        add_file(b, w[2], image.data(), image.size(), at);
    } else {
        fail(at, "unknown directive '%s'", op.c_str());
    }
}

std::vector<uint8_t> build_pod_image(const std::string &description, int depth)
{
    if (depth > MAX_NESTING)
        fail(description, "pods nested deeper than %d", MAX_NESTING);
    builder b;
    b.folder = folder_of(description);
    b.depth = depth;
    b.pod = vemo_create_pod(0);
    vemo_stream *out = vemo_create_buffer(65536);
    std::vector<uint8_t> image;
    try {
        if (!b.pod || !out)
            fail(description, "out of memory");
        std::vector<std::string> lines = read_lines(description, description);
        for (size_t i = 0; i < lines.size(); i++) {
            std::string line = lines[i].substr(0, lines[i].find('#'));
            std::vector<std::string> w = words(line);
            if (!w.empty())
                run_directive(b, line, w, description + ":" + std::to_string(i + 1));
        }
        if (b.pod->count == 0)
            fail(description, "the pod has no items");
        vemo_save_pod_file(description.c_str(), b.pod, out);
        image.assign(out->data, out->data + out->size);
    } catch (...) {
        vemo_destroy_pod(b.pod);
        vemo_fclose(out);
        throw;
    }
    vemo_destroy_pod(b.pod);
    vemo_fclose(out);
    return image;
}

int build(const char *description, const char *out_path)
{
    std::vector<uint8_t> image;
    try {
        image = build_pod_image(description, 0);
    } catch (const build_error &e) {
        fprintf(stderr, "podtool: %s\n", e.text.c_str());
        return 1;
    }
    // Written beside the target and renamed over it, so a failed build never
    // leaves a partial file that looks up to date.
    std::string temp = std::string(out_path) + ".tmp";
    FILE *f = fopen(temp.c_str(), "wb");
    bool ok = f && fwrite(image.data(), 1, image.size(), f) == image.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), out_path) != 0)
        ok = false;
    if (!ok) {
        fprintf(stderr, "podtool: cannot write %s: %s\n", out_path, strerror(errno));
        remove(temp.c_str());
        return 1;
    }
    return 0;
}

// ---- dump ----

const char *type_name(int type)
{
    switch (type) {
    case VEMO_ITEM_RESERVED:
        return "skipped";
    case VEMO_ITEM_BITMAP:
        return "bitmap";
    case VEMO_ITEM_PALETTE:
        return "palette";
    case VEMO_ITEM_SOUND:
        return "sound";
    case VEMO_ITEM_STREAM:
        return "file";
    default:
        return "other";
    }
}

bool is_pod_image(const vemo_stream *s)
{
    return s->size >= 8 && memcmp(s->data, "CPOD", 4) == 0;
}

// A short printable file is shown as its text.
bool is_short_text(const vemo_stream *s)
{
    if (s->size <= 0 || s->size > 40)
        return false;
    for (int i = 0; i < s->size; i++)
        if (s->data[i] < 32 || s->data[i] > 126 || s->data[i] == '"')
            return false;
    return true;
}

bool dump_pod(const vemo_pod *pod, int indent);

// Items of exactly 32 KiB are the carts the player mounts: shown with the
// hash they are known by.
void print_cart_hash(const vemo_stream *s)
{
    vemo_zorbel_cart *cart = vemo_create_zorbel_cart();
    if (!cart)
        return;
    load_zorbel_cart_32k(cart, s->data);
    char hash[CART_HASH_SIZE];
    hash_cart(cart, hash);
    printf("  cart %s", hash);
    vemo_destroy_zorbel_cart(cart);
}

bool dump_item(const vemo_pod *pod, int slot, int indent)
{
    int type = pod->types[slot];
    void *item = pod->items[slot];
    printf("%*sslot %3d  %-7s", indent, "", slot, type_name(type));
    bool ok = true;
    if (type == VEMO_ITEM_BITMAP) {
        const vemo_bitmap *bm = (const vemo_bitmap *)item;
        printf("  size %7d  depth %2d  %dx%d\n", bm->w * bm->h * bm->bpp / 8, bm->bpp, bm->w,
               bm->h);
    } else if (type == VEMO_ITEM_PALETTE) {
        printf("  size %7d\n", (int)sizeof(vemo_rgb_palette));
    } else if (type == VEMO_ITEM_SOUND) {
        const vemo_sound *s = (const vemo_sound *)item;
        printf("  size %7d  depth %2d  %d samples at %d Hz\n", s->length * s->bits / 8, s->bits,
               s->length, s->frequency);
    } else if (type == VEMO_ITEM_STREAM) {
        vemo_stream *s = (vemo_stream *)item;
        printf("  size %7d  \"%s\"", s->size, s->name);
        if (is_short_text(s))
            printf(" = \"%.*s\"", s->size, (const char *)s->data);
        if (s->size == CART_IMAGE_SIZE)
            print_cart_hash(s);
        printf("\n");
        if (is_pod_image(s)) {
            vemo_stream *in = vemo_fopen_memory(s->data, s->size);
            vemo_pod *inner = vemo_load_pod_file(s->name, in);
            vemo_fclose(in);
            if (inner)
                ok = dump_pod(inner, indent + 4);
            else
                printf("%*s(damaged pod)\n", indent + 4, "");
            ok = ok && inner;
            vemo_destroy_pod(inner);
        }
    } else {
        printf("\n");
    }
    return ok;
}

bool dump_pod(const vemo_pod *pod, int indent)
{
    printf("%*spod \"%s\"  %d items\n", indent, "", pod->name, pod->count);
    bool ok = true;
    for (int slot = 0; slot < pod->capacity; slot++)
        if (pod->index[slot] < pod->count)
            ok = dump_item(pod, slot, indent + 2) && ok;
    return ok;
}

int dump(const char *path)
{
    vemo_stream *f = vemo_fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "podtool: cannot open %s\n", path);
        return 1;
    }
    bool ok = true;
    // A file may hold several pods in a row, absent ones as CNOP chunks.
    for (int pods = 0; ok && vemo_stream_remaining(f) > 0; pods++) {
        char tag[8];
        if (vemo_fread(tag, 1, 8, f) == 8 && memcmp(tag, "CNOP", 4) == 0) {
            printf("absent pod\n");
            continue;
        }
        vemo_fseek(f, -8, SEEK_CUR);
        vemo_pod *pod = vemo_load_pod_file(path, f);
        if (!pod) {
            fprintf(stderr, "podtool: %s: no pod at pod %d (not a POD file, or damaged)\n", path,
                    pods);
            ok = false;
            break;
        }
        ok = dump_pod(pod, 0);
        vemo_destroy_pod(pod);
    }
    vemo_fclose(f);
    return ok ? 0 : 1;
}

// Whether the player loads the cart file at path: nothing said and 0, or
// the player's own reason and 1.
int check(const char *path)
{
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
    if (!cart) {
        fprintf(stderr, "podtool: %s: not a cart the player can load: %s\n", path,
                cart_load_problem(path));
        return 1;
    }
    vemo_destroy_zorbel_cart(cart);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "build") == 0)
        return build(argv[2], argv[3]);
    if (argc == 6 && strcmp(argv[1], "build") == 0 && strcmp(argv[4], "--head") == 0) {
        head_cart = argv[5];
        return build(argv[2], argv[3]);
    }
    if (argc == 5 && strcmp(argv[1], "build") == 0 && strcmp(argv[4], "--no-head") == 0) {
        no_head = true;
        return build(argv[2], argv[3]);
    }
    if (argc == 3 && strcmp(argv[1], "check") == 0)
        return check(argv[2]);
    if (argc == 3 && strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    fprintf(stderr, "usage: podtool build DESCRIPTION OUT.pod [--head CART | --no-head]\n"
                    "       podtool check CART\n"
                    "       podtool dump FILE.pod\n");
    return 2;
}
