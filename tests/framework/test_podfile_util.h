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
#include "vemo_model_chunk.h"
#include "vemo_palette.h"
#include "vemo_pod.h"
#include "vemo_podfile.h"
#include "vemo_sound.h"
#include "vemo_state.h"
#include "vemo_stream.h"

// Raw POD bytes put together field by field, for chunks the writer cannot
// make (damaged ones, and those of models, animations, voxmaps and synths).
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

// While one lives, POD files read and write the dormant library's items, as
// in a program that installed them.
struct ShapeChunks {
    ShapeChunks()
    {
        vemo_shape_chunks_install();
    }
    ~ShapeChunks()
    {
        vemo_pod_shape_hooks_reset();
    }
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
    ShapeChunks shapes_;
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

#endif
