#ifndef VEMO_VOXMAP_H
#define VEMO_VOXMAP_H

// A block of 8-bit voxels kept as a stack of 8-bit bitmap slices that share
// one voxel block, so that each slice can be drawn on with the bitmap
// primitives. Pods hold voxmaps as items of type 10 (CVMP chunks).

#include <cstdint>

struct vemo_bitmap;

struct vemo_voxmap {
    int32_t w, h, d;
    uint8_t *voxels;      // w * h * d bytes; slice z from z * w * h, row by row
    vemo_bitmap **slices; // d slices, in the same block as the record
    int32_t clip_x0, clip_x1, clip_y0, clip_y1, clip_z0, clip_z1; // first of each pair inclusive
};

// All voxels 0 and the clip box over everything; null when a side is not
// positive or the voxels would not fit in one memory block.
vemo_voxmap *vemo_create_voxmap(int w, int h, int d);
void vemo_destroy_voxmap(vemo_voxmap *v);
void vemo_clear_voxmap(vemo_voxmap *v);

// Inside the clip box only.
void vemo_putvoxel(vemo_voxmap *v, int x, int y, int z, int colour);
// 0 outside the voxmap; the clip box plays no part.
int vemo_getvoxel(const vemo_voxmap *v, int x, int y, int z);

// The clip box, first corner inclusive and second exclusive, kept inside
// the voxmap; slices inside it clip to its rectangle, the others to nothing.
void vemo_set_voxmap_clip(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1);
void vemo_reset_voxmap_clip(vemo_voxmap *v);

// Two inclusive corners in either order.
void vemo_boxfill(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour);
// From the first point up to, not including, the second.
void vemo_line3d(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour);
// The 12 edges of a box.
void vemo_box(vemo_voxmap *v, int x0, int y0, int z0, int x1, int y1, int z1, int colour);

// Each source slice i onto destination slice z + i at (x, y): as a sprite
// (voxel 0 transparent) or as an opaque copy.
void vemo_draw_voxmap(vemo_voxmap *src, vemo_voxmap *dst, int x, int y, int z);
void vemo_blit_voxmap(vemo_voxmap *src, vemo_voxmap *dst, int x, int y, int z);

#endif
