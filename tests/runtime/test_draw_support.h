// Drawing tests: the console font and palette read from their sources in
// assets/, and a machine with its draw state at the defaults.
#ifndef test_draw_support_h
#define test_draw_support_h

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "vemo_palette.h"
#include "vemo_pod.h"

// The 256 glyphs of assets/font/console_font.txt as a font pod (slot = byte
// value, ink 1); null when the file cannot be read or a glyph is malformed.
inline vemo_pod *load_console_font_source()
{
    FILE *f = fopen(ZORBEL_SOURCE_DIR "/assets/font/console_font.txt", "r");
    if (!f)
        return nullptr;
    std::vector<std::vector<std::string>> glyphs(256);
    int code = -1;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        s = s.substr(0, s.find(';'));
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        if (s.empty())
            continue;
        if (s.compare(0, 6, "glyph ") == 0)
            code = std::stoi(s.substr(6));
        else if (code >= 0 && code < 256)
            glyphs[code].push_back(s);
    }
    fclose(f);
    vemo_pod *font = vemo_create_pod(256);
    for (int c = 0; c < 256; c++) {
        const auto &rows = glyphs[c];
        if (rows.empty() || rows[0].empty()) {
            vemo_destroy_pod(font);
            return nullptr;
        }
        vemo_bitmap *g = vemo_create_bitmap((int)rows[0].size(), (int)rows.size(), 8);
        for (int y = 0; y < g->h; y++)
            for (int x = 0; x < g->w; x++)
                g->rows[y][x] = x < (int)rows[y].size() && rows[y][x] == '#';
        cpod_add_item(font, VEMO_ITEM_BITMAP, g);
    }
    return font;
}

// assets/palette.txt into a palette; entries it leaves out stay black.
inline bool load_palette_source(vemo_rgb_palette *palette)
{
    memset(palette, 0, sizeof *palette);
    FILE *f = fopen(ZORBEL_SOURCE_DIR "/assets/palette.txt", "r");
    if (!f)
        return false;
    char line[256];
    int entries = 0;
    while (fgets(line, sizeof line, f)) {
        int index;
        unsigned rgb;
        if (line[0] == '#' || sscanf(line, "%d %6x", &index, &rgb) != 2 || index < 0 || index > 255)
            continue;
        palette->colour[index] = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
        entries++;
    }
    fclose(f);
    return entries >= 33;
}

// An 8-bit bitmap as rows of characters: '.' for 0, a hex digit for 1-15, '#'
// above.
inline std::vector<std::string> picture8(const vemo_bitmap *b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b->h; y++) {
        std::string row;
        for (int x = 0; x < b->w; x++) {
            int v = b->rows[y][x];
            row += v == 0 ? '.' : v < 16 ? "0123456789abcdef"[v] : '#';
        }
        rows.push_back(row);
    }
    return rows;
}

class DrawTest : public MachineTest
{
  protected:
    vemo_bitmap *t = nullptr;
    void SetUp() override
    {
        MachineTest::SetUp();
        reset_runtime_state();
        t = m->draw_target;
        vemo_clear_bitmap(t);
    }
    // The target's pixels in rows [y0, y1) and columns [x0, x1), '.' for 0.
    std::vector<std::string> area(int x0, int y0, int x1, int y1)
    {
        std::vector<std::string> rows;
        for (const std::string &row : picture8(t))
            rows.push_back(row.substr(x0, x1 - x0));
        return std::vector<std::string>(rows.begin() + y0, rows.begin() + y1);
    }
    int count_nonzero()
    {
        int n = 0;
        for (int y = 0; y < t->h; y++)
            for (int x = 0; x < t->w; x++)
                n += t->rows[y][x] != 0;
        return n;
    }
};

#endif
