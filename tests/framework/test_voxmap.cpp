// Voxmaps: voxels, the clip box, 3D lines and boxes, slices drawn onto each
// other, and voxmap chunks in POD files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "test_podfile_util.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_state.h"
#include "vemo_voxmap.h"

namespace
{

using VoxmapTest = PodItemsTest;

// The voxels of a voxmap that are set, as "x,y,z" texts.
std::vector<std::string> set_voxels(const vemo_voxmap *v)
{
    std::vector<std::string> out;
    for (int z = 0; z < v->d; z++)
        for (int y = 0; y < v->h; y++)
            for (int x = 0; x < v->w; x++)
                if (vemo_getvoxel(v, x, y, z))
                    out.push_back(std::to_string(x) + "," + std::to_string(y) + "," +
                                  std::to_string(z));
    return out;
}

int count_set(const vemo_voxmap *v)
{
    return (int)set_voxels(v).size();
}

} // namespace

TEST_F(VoxmapTest, VoxelsLiveInSlicesThatShareOneBlock)
{
    EXPECT_EQ(vemo_create_voxmap(0, 2, 2), nullptr);
    EXPECT_EQ(vemo_create_voxmap(2, 2, -1), nullptr);
    EXPECT_EQ(vemo_create_voxmap(0x10000, 0x10000, 2), nullptr); // too large for one block

    vemo_voxmap *v = vemo_create_voxmap(4, 3, 5);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(vemo_items_created, live_before + 1);
    EXPECT_EQ(count_set(v), 0);
    vemo_putvoxel(v, 3, 2, 4, 9);
    EXPECT_EQ(vemo_getvoxel(v, 3, 2, 4), 9);
    EXPECT_EQ(v->voxels[4 * 12 + 2 * 4 + 3], 9);
    // A slice is a bitmap over the same voxels.
    EXPECT_EQ(vemo_getpixel(v->slices[4], 3, 2), 9u);
    vemo_putpixel(v->slices[1], 0, 1, 7);
    EXPECT_EQ(vemo_getvoxel(v, 0, 1, 1), 7);

    const int outside[][3] = {{-1, 0, 0}, {4, 0, 0}, {0, -1, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 5}};
    for (const auto &p : outside) {
        vemo_putvoxel(v, p[0], p[1], p[2], 1);
        EXPECT_EQ(vemo_getvoxel(v, p[0], p[1], p[2]), 0);
    }
    EXPECT_EQ(count_set(v), 2);
    vemo_clear_voxmap(v);
    EXPECT_EQ(count_set(v), 0);
    vemo_destroy_voxmap(v);
    vemo_destroy_voxmap(nullptr);
}

TEST_F(VoxmapTest, TheClipBoxGuardsVoxelsAndSlices)
{
    vemo_voxmap *v = vemo_create_voxmap(6, 6, 6);
    vemo_set_voxmap_clip(v, 0, 0, 2, 6, 6, 3);
    vemo_rectfill(v->slices[5], 0, 0, 5, 5, 1);
    EXPECT_EQ(count_set(v), 0);
    vemo_rectfill(v->slices[2], 0, 0, 5, 5, 1);
    EXPECT_EQ(count_set(v), 36);
    vemo_putvoxel(v, 1, 1, 3, 2);
    EXPECT_EQ(vemo_getvoxel(v, 1, 1, 3), 0);

    // Corners outside the voxmap are kept inside it, in the box and in the
    // slices' rectangles alike.
    vemo_clear_voxmap(v);
    vemo_set_voxmap_clip(v, -4, 1, -9, 3, 99, 99);
    EXPECT_EQ(v->clip_x0, 0);
    EXPECT_EQ(v->clip_y1, 6);
    EXPECT_EQ(v->clip_z1, 6);
    vemo_rectfill(v->slices[0], -10, -10, 20, 20, 3);
    EXPECT_EQ(count_set(v), 3 * 5);
    EXPECT_EQ(vemo_getvoxel(v, 2, 5, 0), 3);
    EXPECT_EQ(vemo_getvoxel(v, 3, 5, 0), 0);

    vemo_reset_voxmap_clip(v);
    vemo_rectfill(v->slices[5], 0, 0, 5, 5, 4);
    EXPECT_EQ(vemo_getvoxel(v, 5, 5, 5), 4);
    vemo_destroy_voxmap(v);
}

TEST_F(VoxmapTest, LinesStopShortOfTheirEnd)
{
    struct Case {
        int from[3], to[3];
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {{0, 0, 0}, {4, 0, 0}, {"0,0,0", "1,0,0", "2,0,0", "3,0,0"}},
        {{4, 0, 0}, {0, 0, 0}, {"1,0,0", "2,0,0", "3,0,0", "4,0,0"}},
        {{0, 0, 0}, {2, 2, 2}, {"0,0,0", "1,1,1"}},
        {{1, 1, 1}, {1, 1, 1}, {"1,1,1"}}, // no length: the start point
        {{0, 0, 0}, {4, 2, 0}, {"0,0,0", "1,0,0", "2,1,0", "3,1,0"}},
        {{0, 0, 4}, {0, 1, 0}, {"0,0,1", "0,0,2", "0,0,3", "0,0,4"}},
        {{-2, 0, 0}, {2, 0, 0}, {"0,0,0", "1,0,0"}}, // clipped, not wrapped
    };
    for (const Case &c : cases) {
        vemo_voxmap *v = vemo_create_voxmap(5, 5, 5);
        vemo_line3d(v, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2], 1);
        EXPECT_EQ(set_voxels(v), c.set) << c.from[0] << "," << c.from[1] << "," << c.from[2];
        vemo_destroy_voxmap(v);
    }
}

TEST_F(VoxmapTest, BoxesAndFilledBoxes)
{
    vemo_voxmap *v = vemo_create_voxmap(8, 8, 8);
    // Inclusive corners in either order; z kept to the clip box.
    vemo_set_voxmap_clip(v, 0, 0, 0, 8, 8, 3);
    vemo_boxfill(v, 4, 4, 5, 1, 2, 1, 6);
    EXPECT_EQ(count_set(v), 4 * 3 * 2);
    EXPECT_EQ(vemo_getvoxel(v, 1, 2, 1), 6);
    EXPECT_EQ(vemo_getvoxel(v, 4, 4, 2), 6);
    EXPECT_EQ(vemo_getvoxel(v, 4, 4, 3), 0);

    vemo_reset_voxmap_clip(v);
    vemo_clear_voxmap(v);
    vemo_box(v, 1, 1, 1, 5, 5, 5, 2);
    // Each edge stops short of its end where the next one starts, so the two
    // rectangles close; each edge along z adds the three voxels between them.
    EXPECT_EQ(count_set(v), 2 * 16 + 4 * 3);
    EXPECT_EQ(vemo_getvoxel(v, 5, 5, 5), 2);
    EXPECT_EQ(vemo_getvoxel(v, 3, 3, 3), 0);
    vemo_destroy_voxmap(v);
}

TEST_F(VoxmapTest, SlicesDrawOntoOtherVoxmaps)
{
    vemo_voxmap *src = vemo_create_voxmap(2, 2, 3);
    vemo_putvoxel(src, 0, 0, 0, 5);
    vemo_putvoxel(src, 1, 1, 2, 6);
    for (bool sprite : {true, false}) {
        vemo_voxmap *dst = vemo_create_voxmap(4, 4, 4);
        vemo_boxfill(dst, 0, 0, 0, 3, 3, 3, 9);
        vemo_set_voxmap_clip(dst, 0, 0, 0, 4, 4, 3); // slice 3 is out
        if (sprite)
            vemo_draw_voxmap(src, dst, 1, 1, 1);
        else
            vemo_blit_voxmap(src, dst, 1, 1, 1);
        EXPECT_EQ(vemo_getvoxel(dst, 1, 1, 1), 5);
        EXPECT_EQ(vemo_getvoxel(dst, 2, 2, 1), sprite ? 9 : 0) << sprite; // 0 is see-through
        EXPECT_EQ(vemo_getvoxel(dst, 2, 2, 2), sprite ? 9 : 0) << sprite;
        EXPECT_EQ(vemo_getvoxel(dst, 2, 2, 3), 9) << sprite; // outside the clip
        EXPECT_EQ(vemo_getvoxel(dst, 0, 0, 1), 9);
        vemo_destroy_voxmap(dst);
    }
    vemo_destroy_voxmap(src);
}

namespace
{

std::string lz4_of(const std::string &data)
{
    vemo_stream *b = vemo_create_buffer(0);
    vemo_fwrite_lz4(data.data(), (int)data.size(), b);
    std::string out((const char *)b->data, (size_t)b->size);
    vemo_fclose(b);
    return out;
}

// A pod with a bitmap, a 2x3x4 voxmap of voxels 0, 1, 2 ... and a bitmap.
std::string voxmap_pod(bool compressed)
{
    std::string voxels;
    for (int i = 0; i < 24; i++)
        voxels += (char)i;
    ChunkBytes b;
    b.header().bitmap(1, 1);
    b.tag(compressed ? "cVMP" : "CVMP").i32(24 + 20).i32(2).i32(3).i32(4).i32(77).i32(0);
    b.raw(compressed ? lz4_of(voxels) : voxels);
    return b.bitmap(3, 1).str();
}

std::string save_bytes(vemo_pod *pod)
{
    vemo_stream *f = vemo_create_buffer(0);
    vemo_save_pod_file("", pod, f);
    std::string out((const char *)f->data, (size_t)f->size);
    vemo_fclose(f);
    return out;
}

} // namespace

TEST_F(VoxmapTest, PodsReadAndWriteVoxmaps)
{
    for (bool compressed : {false, true}) {
        vemo_pod *pod = load_pod_bytes(voxmap_pod(compressed));
        ASSERT_NE(pod, nullptr) << compressed;
        EXPECT_EQ(pod->count, 3);
        vemo_voxmap *v = (vemo_voxmap *)cpod_get_item(pod, 1, VEMO_ITEM_VOXMAP);
        ASSERT_NE(v, nullptr) << compressed;
        EXPECT_EQ(v->w, 2);
        EXPECT_EQ(v->h, 3);
        EXPECT_EQ(v->d, 4);
        EXPECT_EQ(vemo_getvoxel(v, 1, 2, 3), 23);
        EXPECT_EQ(vemo_getvoxel(v, 1, 0, 1), 7);
        vemo_bitmap *b = (vemo_bitmap *)cpod_get_item(pod, 2, VEMO_ITEM_BITMAP);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->w, 3);

        // Written back (packed or not) and read again: the same voxels.
        for (int pack : {0, 1}) {
            cconfig.pod_compress = pack;
            std::string bytes = save_bytes(pod);
            EXPECT_NE(bytes.find(pack ? "cVMP" : "CVMP"), std::string::npos);
            vemo_pod *back = load_pod_bytes(bytes);
            ASSERT_NE(back, nullptr);
            vemo_voxmap *w = (vemo_voxmap *)cpod_get_item(back, 1, VEMO_ITEM_VOXMAP);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(std::string((char *)w->voxels, 24), std::string((char *)v->voxels, 24));
            vemo_destroy_pod(back);
        }
        vemo_destroy_pod(pod);
    }
}

TEST_F(VoxmapTest, DamagedVoxmapChunksMakeThePodNull)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *log;
    };
    auto chunk = [](int size, int w, int h, int d, const std::string &rest) {
        ChunkBytes b;
        b.header().tag("CVMP").i32(size).i32(w).i32(h).i32(d).i32(0).i32(0).raw(rest);
        return b.str();
    };
    std::string good = voxmap_pod(false);
    const Case cases[] = {
        {"zero depth", chunk(20, 2, 2, 0, ""), "bad voxmap shape"},
        {"negative width", chunk(20, -2, 2, 2, ""), "bad voxmap shape"},
        {"huge", chunk(20, 0x10000, 0x10000, 1, ""), "voxmap too large"},
        {"voxels cut short", chunk(8 + 20, 2, 2, 2, std::string(7, 'x')), "past the end"},
        {"compressed record damaged",
         ChunkBytes()
             .header()
             .tag("cVMP")
             .i32(28)
             .i32(2)
             .i32(2)
             .i32(2)
             .i32(0)
             .i32(0)
             .i32(5)
             .fill(5, 'z')
             .str(),
         "damaged cVMP chunk"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        vemo_pod *pod = load_pod_bytes(c.bytes);
        EXPECT_EQ(pod, nullptr) << c.what;
        EXPECT_NE(log.text().find(c.log), std::string::npos) << c.what << ": " << log.text();
        vemo_destroy_pod(pod);
    }
    // Cut anywhere inside the voxmap chunk, behind the pod header and the
    // first bitmap: null, but for a cut inside its tag, whose missing bytes
    // read as zero (an unknown chunk of no size), which leaves the bitmap.
    const size_t start = 76 + 29, end = start + 52;
    for (size_t n = start + 1; n < end; n++) {
        vemo_pod *pod = load_pod_bytes(good.substr(0, n));
        if (n < start + 4) {
            ASSERT_NE(pod, nullptr) << n;
            EXPECT_EQ(pod->count, 1) << n;
        } else {
            EXPECT_EQ(pod, nullptr) << n;
        }
        vemo_destroy_pod(pod);
    }
}
