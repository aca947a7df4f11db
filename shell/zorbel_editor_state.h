#ifndef ZORBEL_EDITOR_STATE_H
#define ZORBEL_EDITOR_STATE_H

// The working bitmaps of the console's graphics and sound editors, which the
// player creates at start-up but never edits with: a double bitmap per
// edited picture (selection layer, second layer, saved picture, saved
// selection), and backups of a cart's sound block.

#include <cstddef>
#include <cstdint>

struct vemo_bitmap;
struct vemo_zorbel_cart;

#define ZORBEL_DBMP_BLOCK       2080
#define ZORBEL_DBMP_FLAGS_AT    1040
#define ZORBEL_SFX_EDITOR_DBMPS 64

struct dbmp {
    vemo_bitmap *selection;
    vemo_bitmap *layer;
    vemo_bitmap *saved;
    vemo_bitmap *saved_selection;
    uint8_t unused[ZORBEL_DBMP_FLAGS_AT - 4 * sizeof(vemo_bitmap *)];
    int32_t sprite_flags[256]; // the sprite sheet's only
    uint8_t tail[ZORBEL_DBMP_BLOCK - ZORBEL_DBMP_FLAGS_AT - 256 * sizeof(int32_t)];
};
static_assert(sizeof(dbmp) == ZORBEL_DBMP_BLOCK, "one block of the editors' size");

// The map's, the sprite sheet's and the sound effects' (8x32 each).
extern dbmp *zorbel_map_dbmp;
extern dbmp *zorbel_gfx_dbmp;
extern dbmp *zorbel_sfx_dbmp[ZORBEL_SFX_EDITOR_DBMPS];

// A zeroed double bitmap with its four w x h bitmaps; null when memory is
// short. destroy_dbmp ignores null.
dbmp *create_dbmp(int w, int h);
void destroy_dbmp(dbmp *d);
// The 66 double bitmaps of start-up.
void zorbel_create_editor_bitmaps();

// The edited bitmap into the saved copy and the selection layer into its
// copy; with flags (the sprite sheet's), the cart's sprite flags too.
void backup_bmp(vemo_bitmap *bitmap, dbmp *d, const int32_t *flags);
// Swaps the edited bitmap with the saved copy (and the flags) and clears
// the selection layer.
void restore_bmp(vemo_bitmap *bitmap, dbmp *d, int32_t *flags);
// Whether any pixel of a selection layer is set, and the inclusive box of
// its set pixels (0 and the box left alone when none).
int selection_active(const vemo_bitmap *selection);
int get_selected_area(const vemo_bitmap *selection, int *x0, int *y0, int *x1, int *y1);

// A cart's sound block: its sound effects, music patterns and their flags.
size_t zorbel_sound_block_size();
void backup_audio(const vemo_zorbel_cart *cart, void *buffer);
void restore_audio(vemo_zorbel_cart *cart, void *buffer);

// The sound editor's notes: a 6x32 bitmap whose row n holds note n's pitch
// within the octave, its octave, waveform, volume, effect and instrument
// flag. restore_sfx writes them back into a sound effect; backup_sfx has
// nothing to keep.
struct vemo_sfx;
void backup_sfx(const vemo_sfx *sfx, vemo_bitmap *notes);
void restore_sfx(vemo_sfx *sfx, const vemo_bitmap *notes);

// Undo snapshots in growable buffers, for the undo stack. A sound snapshot
// holds the sound block; a bitmap snapshot holds its size and pixels, and
// for the working cart's sprite sheet or map also the selection layer (and
// the sprite flags). Restoring refuses a snapshot of another shape: 0
// restored, 1 refused.
struct vemo_stream;
vemo_stream *create_undo_sfx64_state(const vemo_zorbel_cart *cart);
int restore_undo_sfx64_state(vemo_zorbel_cart *cart, vemo_stream *state);
vemo_stream *create_undo_bmp_state(vemo_bitmap *bitmap);
int restore_undo_bmp_state(vemo_bitmap *bitmap, vemo_stream *state);

#endif
