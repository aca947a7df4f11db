/*
 * Keeps a 3D grid of 8-bit voxels as d slices of w × h bytes in one block, with each slice also
 * exposed as an 8-bit bitmap whose rows point into that block. Filled boxes and voxmap-to-voxmap
 * copies therefore run the 2D bitmap routines one slice at a time. The voxmap's own clip box, used
 * by single voxels and lines, is kept in step with each slice's bitmap clip by the set and reset
 * clip calls. Creating a voxmap registers its destroy function for the item type and counts it in
 * vemo_items_created; destroying one lowers that count.
 */
#include "vemo_voxmap.h"

#include <cstdlib>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_fixed.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_sprite.h"
#include "vemo_state.h"

// Adapts vemo_destroy_voxmap to the untyped item-destroy callback registered in
// vemo_create_voxmap.
static void destroy_voxmap_item(void *item)
{
    vemo_destroy_voxmap((vemo_voxmap *)item);
}

// A slice: a bitmap record with its row pointers behind it, whose pixels are
// the voxmap's (it never owns them).
static vemo_bitmap *make_slice(uint8_t *pixels, int w, int h)
{
    // One allocation holds the record and its h row pointers, so freeing the record frees both.
    vemo_bitmap *b =
        (vemo_bitmap *)vemo_calloc(sizeof(vemo_bitmap) + (size_t)h * sizeof(uint8_t *));
    if (!b)
        return nullptr;
    b->w = w;
    b->h = h;
    b->bpp = 8;
    b->pixels = pixels;
    b->rows = (uint8_t **)(b + 1);
    for (int y = 0; y < h; y++)
        b->rows[y] = pixels + (size_t)y * (size_t)w;
    vemo_reset_clip(b);
    return b;
}

vemo_voxmap *vemo_create_voxmap(int w, int h, int d)
{
    if (w <= 0 || h <= 0 || d <= 0)
        return nullptr;
    // The sizes are worked out in 64 bits so that large products are checked against the limit
    // before being cast to size_t; for example 4096 × 4096 × 256 is 2^32 bytes, which would
    // overflow 32-bit int arithmetic.
    uint64_t area = (uint64_t)w * (uint64_t)h;
    uint64_t bytes = area * (uint64_t)d;
    uint64_t slice_record = sizeof(vemo_bitmap) + (uint64_t)h * sizeof(uint8_t *);
    uint64_t record = sizeof(vemo_voxmap) + (uint64_t)d * sizeof(vemo_bitmap *);
    if (area > VEMO_BLOCK_LIMIT || bytes > VEMO_BLOCK_LIMIT || record > VEMO_BLOCK_LIMIT ||
        slice_record > VEMO_BLOCK_LIMIT)
        return nullptr;
    vemo_voxmap *v = (vemo_voxmap *)vemo_calloc((size_t)record);
    if (!v)
        return nullptr;
    // The slice pointer array sits directly behind the record in the same block, so vemo_free(v)
    // releases it too.
    v->slices = (vemo_bitmap **)(v + 1);
    v->voxels = (uint8_t *)vemo_calloc((size_t)bytes);
    v->w = w;
    v->h = h;
    v->d = d;
    bool ok = v->voxels != nullptr;
    // The loop stops at the first slice that fails, and the cleanup then walks all d slots.
    for (int z = 0; z < d && ok; z++)
        ok = (v->slices[z] = make_slice(v->voxels + (size_t)z * area, w, h)) != nullptr;
    if (!ok) {
        for (int z = 0; z < d; z++)
            vemo_free(v->slices[z]);
        vemo_free(v->voxels);
        vemo_free(v);
        return nullptr;
    }
    // The destroy function is registered again on every successful creation.
    vemo_set_item_type_destroy(VEMO_ITEM_VOXMAP, destroy_voxmap_item);
    vemo_reset_voxmap_clip(v);
    vemo_items_created++;
    return v;
}

void vemo_destroy_voxmap(vemo_voxmap *v)
{
    if (!v)
        return;
    for (int z = 0; z < v->d; z++)
        vemo_free(v->slices[z]);
    vemo_free(v->voxels);
    vemo_free(v);
    vemo_items_created--;
}

void vemo_clear_voxmap(vemo_voxmap *v)
{
    if (v)
        memset(v->voxels, 0, (size_t)v->w * (size_t)v->h * (size_t)v->d);
}

static bool in_clip(const vemo_voxmap *v, int x, int y, int z)
{
    return x >= v->clip_x0 && x < v->clip_x1 && y >= v->clip_y0 && y < v->clip_y1 &&
           z >= v->clip_z0 && z < v->clip_z1;
}

static uint8_t *voxel(const vemo_voxmap *v, int x, int y, int z)
{
    // Slices are laid out one after another, then rows, then x. With w 4 and h 3, voxel (1,2,1) is
    // at (1×3+2)×4+1 = 21.
    return v->voxels + ((size_t)z * (size_t)v->h + (size_t)y) * (size_t)v->w + (size_t)x;
}

void vemo_putvoxel(vemo_voxmap *v, int x, int y, int z, int colour)
{
    // Writes only inside the voxmap clip box, so any coordinates, including negative ones, are
    // accepted.
    if (v && in_clip(v, x, y, z))
        *voxel(v, x, y, z) = (uint8_t)colour;
}

int vemo_getvoxel(const vemo_voxmap *v, int x, int y, int z)
{
    // Reads check the map's full bounds rather than the clip box, and give 0 for any point outside
    // the map.
    if (!v || x < 0 || x >= v->w || y < 0 || y >= v->h || z < 0 || z >= v->d)
        return 0;
    return *voxel(v, x, y, z);
}

void vemo_set_voxmap_clip(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1)
{
    if (!v)
        return;
    // The voxmap box is clamped to the map, so a corner past an edge is cut to that edge; when x1
    // ≤ x0 the box is empty.
    v->clip_x0 = x0 > 0 ? x0 : 0;
    v->clip_x1 = x1 < v->w ? x1 : v->w;
    v->clip_y0 = y0 > 0 ? y0 : 0;
    v->clip_y1 = y1 < v->h ? y1 : v->h;
    v->clip_z0 = z0 > 0 ? z0 : 0;
    v->clip_z1 = z1 < v->d ? z1 : v->d;
    // Slices outside [z0, z1) get an all-zero clip, which stops bitmap drawing on them.
    for (int z = 0; z < v->d; z++) {
        vemo_bitmap *s = v->slices[z];
        // The bitmap clip keeps a negative corner inside the slice.
        if (z >= z0 && z < z1)
            vemo_set_clip(s, x0, y0, x1, y1);
        else
            s->clip_x0 = s->clip_x1 = s->clip_y0 = s->clip_y1 = 0;
    }
}

void vemo_reset_voxmap_clip(vemo_voxmap *v)
{
    if (!v)
        return;
    v->clip_x0 = v->clip_y0 = v->clip_z0 = 0;
    v->clip_x1 = v->w;
    v->clip_y1 = v->h;
    v->clip_z1 = v->d;
    for (int z = 0; z < v->d; z++)
        vemo_reset_clip(v->slices[z]);
}

void vemo_boxfill(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour)
{
    if (!v)
        return;
    // The z range is ordered so that the corners can be given either way round, then cut to the
    // clip box. x and y are left to each slice's bitmap clip, used by vemo_rectfill.
    int from = z0 < z1 ? z0 : z1, to = z0 < z1 ? z1 : z0;
    if (from < v->clip_z0)
        from = v->clip_z0;
    if (to > v->clip_z1 - 1)
        to = v->clip_z1 - 1;
    for (int z = from; z <= to; z++)
        vemo_rectfill(v->slices[z], x0, y0, x1, y1, colour);
}

void vemo_line3d(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour)
{
    if (!v)
        return;
    // The deltas are taken in 64 bits so that far-apart ints cannot overflow. The step count n is
    // the longest axis, and each axis then advances by its delta / n in fixed point, so the
    // longest axis moves one voxel per step.
    int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0, dz = (int64_t)z1 - z0;
    int64_t n = llabs(dx);
    if (llabs(dy) > n)
        n = llabs(dy);
    if (llabs(dz) > n)
        n = llabs(dz);
    // A zero-length line still takes one step, which plots the start voxel.
    if (n == 0)
        n = 1;
    int64_t sx = dx * VEMO_FIX_ONE / n, sy = dy * VEMO_FIX_ONE / n, sz = dz * VEMO_FIX_ONE / n;
    int64_t X = (int64_t)x0 * VEMO_FIX_ONE, Y = (int64_t)y0 * VEMO_FIX_ONE,
            Z = (int64_t)z0 * VEMO_FIX_ONE;
    // The loop plots n points starting at the start point, then adds the step.
    for (int64_t i = 0; i < n; i++) {
        // An arithmetic shift: positions left of 0 round down, as >> 16 does.
        int x = (int)(X >> 16), y = (int)(Y >> 16), z = (int)(Z >> 16);
        if (in_clip(v, x, y, z))
            *voxel(v, x, y, z) = (uint8_t)colour;
        X += sx;
        Y += sy;
        Z += sz;
    }
}

void vemo_box(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour)
{
    // Draws the twelve edges: four round the face at z0, four round the face at z1, then four
    // parallel to z joining them.
    const int faces[2] = {z0, z1};
    for (int z : faces) {
        vemo_line3d(v, x0, y0, z, x1, y0, z, colour);
        vemo_line3d(v, x1, y0, z, x1, y1, z, colour);
        vemo_line3d(v, x1, y1, z, x0, y1, z, colour);
        vemo_line3d(v, x0, y1, z, x0, y0, z, colour);
    }
    vemo_line3d(v, x0, y0, z0, x0, y0, z1, colour);
    vemo_line3d(v, x1, y0, z0, x1, y0, z1, colour);
    vemo_line3d(v, x1, y1, z0, x1, y1, z1, colour);
    vemo_line3d(v, x0, y1, z0, x0, y1, z1, colour);
}

// Source slice i lands on destination slice z + i. Slices that fall outside the destination's z
// clip are skipped, and x and y placement are left to the bitmap call.
static void copy_slices(vemo_voxmap *src, vemo_voxmap *dst, int x, int y, int z, bool sprite)
{
    if (!src || !dst)
        return;
    for (int i = 0; i < src->d; i++) {
        // Computed in 64 bits so that a z near the int limit plus i cannot overflow.
        int64_t dz = (int64_t)z + i;
        if (dz < dst->clip_z0 || dz >= dst->clip_z1)
            continue;
        vemo_bitmap *from = src->slices[i], *to = dst->slices[dz];
        if (sprite)
            vemo_draw_sprite(from, to, 0, 0, x, y, src->w, src->h);
        else
            vemo_blit(from, to, 0, 0, x, y, src->w, src->h);
    }
}

void vemo_draw_voxmap(vemo_voxmap *src, vemo_voxmap *dst, int x, int y, int z)
{
    copy_slices(src, dst, x, y, z, true);
}

void vemo_blit_voxmap(vemo_voxmap *src, vemo_voxmap *dst, int x, int y, int z)
{
    copy_slices(src, dst, x, y, z, false);
}
