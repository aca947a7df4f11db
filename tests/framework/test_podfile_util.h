#ifndef TEST_PODFILE_UTIL_H
#define TEST_PODFILE_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_config.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_sound.h"
#include "vemo_state.h"
#include "vemo_stream.h"

// Raw POD bytes put together field by field, for chunks the writer cannot
// make (damaged ones, and well-formed ones written by hand).
class ChunkBytes
{
  public:
    ChunkBytes &tag(const char *t)
    {
        bytes_.append(t, 4);
        return *this;
    }
    ChunkBytes &i32(int64_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes_ += (char)((uint64_t)v >> (8 * i));
        return *this;
    }
    ChunkBytes &i16(int v)
    {
        bytes_ += (char)v;
        bytes_ += (char)(v >> 8);
        return *this;
    }
    ChunkBytes &fill(size_t n, char c = 0)
    {
        bytes_.append(n, c);
        return *this;
    }
    ChunkBytes &raw(const std::string &s)
    {
        bytes_ += s;
        return *this;
    }
    ChunkBytes &header(const char *name = "test")
    {
        tag("CPOD").i32(68).i32(1);
        std::string n(name);
        n.resize(32, '\0');
        bytes_ += n;
        return i32(0).fill(28);
    }
    // An 8-bit bitmap chunk of w x h pixels of value v.
    ChunkBytes &bitmap(int w, int h, char v = 1)
    {
        tag("CBMP").i32(w * h + 20).i32(w).i32(h).i32(8).i32(0).i32(0);
        return fill((size_t)(w * h), v);
    }
    const std::string &str() const
    {
        return bytes_;
    }
    size_t size() const
    {
        return bytes_.size();
    }

  private:
    std::string bytes_;
};

// Tests of POD files and their items: each must leave no framework object
// alive, and gets back the compression setting and the item hooks it found.
class PodItemsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        live_before = vemo_items_created;
        compress_before = cconfig.pod_compress;
    }
    void TearDown() override
    {
        cconfig.pod_compress = compress_before;
        vemo_set_load_item_func(nullptr);
        vemo_set_save_item_func(nullptr);
        EXPECT_EQ(vemo_items_created, live_before) << "framework objects leaked";
    }
    int live_before = 0;
    int compress_before = 0;
};

// Reads one pod from exactly these bytes, held in a block of their own size
// so that any read past them is caught.
inline vemo_pod *load_pod_bytes(const std::string &bytes)
{
    std::vector<uint8_t> block(bytes.begin(), bytes.end());
    vemo_stream *f = vemo_fopen_memory(block.empty() ? nullptr : block.data(), (int)block.size());
    vemo_pod *pod = vemo_load_pod_file("test", f);
    vemo_fclose(f);
    return pod;
}

inline std::string save_pod_bytes(vemo_pod *pod)
{
    vemo_stream *b = vemo_create_buffer(64);
    vemo_save_pod_file("test", pod, b);
    std::string out((const char *)b->data, (size_t)b->size);
    vemo_fclose(b);
    return out;
}

inline int item_type(const vemo_pod *pod, int slot)
{
    if (!pod || slot < 0 || slot >= pod->capacity || pod->index[slot] >= pod->count)
        return VEMO_ITEM_FREE;
    return pod->types[slot];
}

// Length and FNV-1a hash of a block, to compare contents in readable text.
inline std::string digest(const void *data, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++)
        h = (h ^ ((const uint8_t *)data)[i]) * 1099511628211ull;
    char text[48];
    snprintf(text, sizeof text, "%zu bytes #%016llx", n, (unsigned long long)h);
    return text;
}

// One line per slot in use with the item's type and a digest of every byte it
// holds, so two pods with equal items give equal texts.
inline std::string describe_pod(const vemo_pod *pod)
{
    if (!pod)
        return "null";
    std::string out = std::string("pod ") + pod->name + "\n";
    for (int slot = 0; slot < pod->capacity; slot++) {
        int type = item_type(pod, slot);
        if (type == VEMO_ITEM_FREE)
            continue;
        void *item = pod->items[slot];
        out += std::to_string(slot) + " type " + std::to_string(type);
        if (type == VEMO_ITEM_BITMAP) {
            const vemo_bitmap *b = (const vemo_bitmap *)item;
            out += " " + std::to_string(b->w) + "x" + std::to_string(b->h) + "x" +
                   std::to_string(b->bpp) + " extra " + std::to_string(b->extra) + " ";
            out += digest(b->pixels, (size_t)(b->w * b->h * b->bpp / 8));
        } else if (type == VEMO_ITEM_PALETTE) {
            out += " " + digest(item, sizeof(vemo_rgb_palette));
        } else if (type == VEMO_ITEM_SOUND) {
            const vemo_sound *s = (const vemo_sound *)item;
            out += " " + std::to_string(s->length) + "/" + std::to_string(s->bits) + "@" +
                   std::to_string(s->frequency) + " ";
            out += digest(s->samples, (size_t)(s->length * s->bits / 8));
        } else if (type == VEMO_ITEM_STREAM) {
            const vemo_stream *s = (const vemo_stream *)item;
            out += std::string(" \"") + s->name + "\" at " + std::to_string(s->position) + " ";
            out += digest(s->data, (size_t)s->size);
        }
        out += "\n";
    }
    return out;
}

inline std::string lz4_record(const std::string &data)
{
    vemo_stream *b = vemo_create_buffer(64);
    vemo_fwrite_lz4(data.data(), (int)data.size(), b);
    std::string out((const char *)b->data, (size_t)b->size);
    vemo_fclose(b);
    return out;
}

// Chunks of the later components, each well formed, with the item type they
// load as (reserved: stepped over, as synths are until the audio engine
// registers them).
struct LaterChunk {
    const char *what;
    std::string bytes;
    int type;
};

inline std::vector<LaterChunk> later_chunks()
{
    ChunkBytes model;
    model.tag("CMOD").i32(0).i32(3).i32(4).i32(2).fill(3 * 12, 'v');
    model.i16(2).i16(0).i16(0).i32(0).fill(8, 't').i32(1).fill(8, 't'); // bone 0 -> 1
    model.i16(2).i16(0).i16(0).i32(1).fill(8, 't').i32(2).fill(8, 't'); // bone 1 -> 2
    model.i16(3).i16(1).i16(2);                                         // a triangle
    for (int v = 0; v < 3; v++)
        model.i32(v).fill(8, 'p');
    model.i16(0).i16(0).i16(0); // an empty polygon
    for (int v = 0; v < 3; v++)
        model.i16(v % 2).i16(1).fill(4, 'w'); // bone weights
    ChunkBytes anim;
    anim.tag("CANI").i32(0).i32(2).i32(5).i32(6).fill(20);
    for (int actor = 0; actor < 2; actor++) {
        anim.fill(64, 'n').i32(1).i32(2).i32(3).i32(4).i32(actor).i32(6).fill(12);
        int sizes[] = {12, 12, 12, 16, 24};
        for (int c = 0; c < 4 + actor; c++) {
            int size = c < 3 ? 12 : (c < 3 + actor ? sizes[3] : sizes[4]);
            anim.i32(2).fill((size_t)(2 * size), 'a').i32(1).i32(2).i32(0).i32(0);
        }
    }
    ChunkBytes synth;
    synth.tag("CSYN").i32(0).i32(4096).i32(7).i32(1).i32(0).i32(2);
    // two nodes; the first's two connections name nodes and modes that exist
    synth.i32(1).i32(2).i32(3).i32(4).i32(3).fill(3, 'd').i32(2);
    synth.i32(0x10000).i32(1).i32(0).i32(5).i32(1).i32(2);
    synth.i32(1).i32(2).i32(3).i32(4).i32(0).i32(0);
    ChunkBytes voxmap;
    voxmap.tag("CVMP").i32(8 + 20).i32(2).i32(2).i32(2).i32(0).i32(0).fill(8, 'x');
    ChunkBytes packed_voxmap;
    packed_voxmap.tag("cVMP").i32(27 + 20).i32(3).i32(3).i32(3).i32(0).i32(0);
    packed_voxmap.raw(lz4_record(std::string(27, 'y')));
    ChunkBytes material;
    material.tag("CMAT").i32(96).fill(96, 'm');
    return {{"model", model.str(), VEMO_ITEM_MODEL},
            {"animation", anim.str(), VEMO_ITEM_ANIM},
            {"synth", synth.str(), VEMO_ITEM_RESERVED},
            {"voxmap", voxmap.str(), VEMO_ITEM_VOXMAP},
            {"compressed voxmap", packed_voxmap.str(), VEMO_ITEM_VOXMAP},
            {"material", material.str(), VEMO_ITEM_MATERIAL}};
}

#endif
