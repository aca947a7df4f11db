// Tracker modules written byte by byte from the Extended Module layout, so
// that the reader is checked against the format and not against our writer.
#ifndef XM_BYTES_H
#define XM_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

// One cell in the file's field order; a zero field is left out of a packed cell.
struct XmCell {
    int note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmInstrument {
    std::string name = "ins";
    std::vector<int> samples;            // values at the sample's width
    bool wide = true;                    // 16-bit
    int loop_type = 0;                   // 1 forward
    int loop_start = 0, loop_length = 0; // in samples
    int volume = 64, finetune = 0, relative_note = 0;
    int extra_samples = 0; // further samples whose data the reader drops
};

struct XmModule {
    std::string name = "test module";
    // These go into the header as given; tempo 1 means one tick a row.
    int channels = 1, restart = 0, flags = 1, tempo = 1, bpm = 125;
    std::vector<int> order = {0};
    // Each pattern: rows of `channels` cells.
    std::vector<std::vector<std::vector<XmCell>>> patterns;
    std::vector<XmInstrument> instruments;
    bool masks = true; // pack cells with masks, else as five plain bytes
    // Written as each pattern header's stated length; the header actually written is 9 bytes.
    int pattern_header = 9;

    // A pattern of n empty rows.
    std::vector<std::vector<XmCell>> &add_pattern(int n = 64)
    {
        patterns.emplace_back((size_t)n, std::vector<XmCell>((size_t)channels));
        return patterns.back();
    }
};

class FileBytes
{
  public:
    // Appends the low byte of v, so a negative value such as finetune -16 becomes 0xf0.
    FileBytes &u8(int v)
    {
        b_ += (char)v;
        return *this;
    }
    // Little-endian: low byte first, so u16(0x0104) writes 04 01.
    FileBytes &u16(int v)
    {
        return u8(v).u8(v >> 8);
    }
    FileBytes &u32(int64_t v)
    {
        return u16((int)(v & 0xffff)).u16((int)((v >> 16) & 0xffff));
    }
    // Pads with NUL bytes or truncates, so exactly n bytes are written.
    FileBytes &text(const std::string &s, size_t n)
    {
        std::string t = s;
        t.resize(n, '\0');
        b_ += t;
        return *this;
    }
    std::string &str()
    {
        return b_;
    }

  private:
    std::string b_;
};

inline std::string pack_cells(const XmModule &m, const std::vector<std::vector<XmCell>> &rows)
{
    FileBytes d;
    for (const auto &row : rows)
        for (const XmCell &c : row) {
            int f[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
            if (!m.masks) {
                for (int v : f)
                    d.u8(v);
                continue;
            }
            // 0x80 marks a packed cell and bit k a present field k: {61, 2, 0, 10, 0x21} becomes
            // 0x9b, 61, 2, 10, 0x21, and an empty cell the single byte 0x80.
            int mask = 0x80;
            for (int k = 0; k < 5; k++)
                if (f[k])
                    mask |= 1 << k;
            d.u8(mask);
            for (int v : f)
                if (v)
                    d.u8(v);
        }
    return d.str();
}

inline std::string xm_bytes(const XmModule &m)
{
    FileBytes x;
    x.text("Extended Module: ", 17).text(m.name, 20).u8(0x1a).text("a tracker", 20);
    // Version 1.04, then a header size of 276 counted from this field: itself, eight 16-bit fields
    // and the order table.
    x.u16(0x0104).u32(276);
    x.u16((int)m.order.size()).u16(m.restart).u16(m.channels).u16((int)m.patterns.size());
    x.u16((int)m.instruments.size()).u16(m.flags).u16(m.tempo).u16(m.bpm);
    // The order table is always 256 bytes; entries past 256 are dropped while the count above is
    // written as given.
    std::string order((size_t)256, '\0');
    for (size_t i = 0; i < m.order.size() && i < 256; i++)
        order[i] = (char)m.order[i];
    x.str() += order;
    for (const auto &p : m.patterns) {
        std::string data = pack_cells(m, p);
        // Pattern header: stated length, packing type 0, row count and packed data size.
        x.u32(m.pattern_header).u8(0).u16((int)p.size()).u16((int)data.size());
        x.str() += data;
    }
    for (const XmInstrument &ins : m.instruments) {
        int samples = 1 + ins.extra_samples;
        // Header size 263 covers the fields through the 22 reserved bytes after fadeout; then
        // name, type 0, sample count and a sample header size of 40.
        x.u32(263).text(ins.name, 22).u8(0).u16(samples).u32(40);
        x.text("", 96); // sample map
        for (int i = 0; i < 48; i++)
            x.u16(i); // both envelopes
        // Fourteen bytes of 1 to 14, so each field read from them has a distinct known value.
        for (int i = 0; i < 14; i++)
            x.u8(i + 1);
        x.u16(300).text("", 22);
        int unit = ins.wide ? 2 : 1;
        for (int s = 0; s < samples; s++) {
            // Lengths and loop bounds are in bytes, so 16-bit samples double them; each extra
            // sample states 3 samples.
            int n = s == 0 ? (int)ins.samples.size() : 3;
            x.u32(n * unit).u32(ins.loop_start * unit).u32(ins.loop_length * unit);
            // The type byte holds the loop type plus 0x10 for 16-bit data; the 0x80 after it is
            // the panning.
            x.u8(ins.volume).u8(ins.finetune).u8(ins.loop_type | (ins.wide ? 0x10 : 0));
            x.u8(0x80).u8(ins.relative_note).u8(0).text("smp", 22);
        }
        for (int s = 0; s < samples; s++) {
            std::vector<int> v = s == 0 ? ins.samples : std::vector<int>{9, 9, 9};
            // Data is delta coded from 0: {1000, -1000} is written as 1000, -2000, and 8-bit
            // deltas keep only their low byte.
            int prev = 0;
            for (int val : v) {
                if (ins.wide)
                    x.u16(val - prev);
                else
                    x.u8(val - prev);
                prev = val;
            }
        }
    }
    return x.str();
}

#endif
