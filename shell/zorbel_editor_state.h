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
// holds the sound block and the sound editor's view (sound effect, view
// mode, note cursor, pattern); a bitmap snapshot holds its size and pixels,
// and for the working cart's sprite sheet or map also the selection layer
// (and the sprite flags) and that editor's view (selected sprite, zoom and
// tab; or view origin and zoom). Restoring refuses a snapshot of another
// shape, changing nothing: 0 restored, 1 refused.
struct vemo_stream;
vemo_stream *create_undo_sfx64_state(const vemo_zorbel_cart *cart);
int restore_undo_sfx64_state(vemo_zorbel_cart *cart, vemo_stream *state);
vemo_stream *create_undo_bmp_state(vemo_bitmap *bitmap);
int restore_undo_bmp_state(vemo_bitmap *bitmap, vemo_stream *state);

// The sound editors' copy and paste, on the working cart and the editor
// state's sound effect. Notes go to the machine's editor clipboard (a 6-wide
// note bitmap, a row a note); sound effects and patterns go to the system
// clipboard as forum sfx codes, their sound effects numbered from 0 in the
// order copied. Each shows its message and returns the count it copied,
// pasted or moved; -1 when it refuses (an index out of range, a clipboard
// that holds no code of the kind, no room), changing nothing.
//
// Notes first..last (either order) of the sound effect; both -1: the whole
// sound effect, which also goes on the system clipboard.
int do_copy_sfx(int first, int last);
// Sound effects first..last; with move set they are only marked, for the
// next do_paste_sfxes to move.
int do_copy_sfxes(int first, int last, int move);
// Patterns first..last with the sound effects they play (instruments
// first); with cut set the patterns are then emptied.
int do_copy_patterns(int first, int last, int cut);
// The clipboard's notes into the sound effect from note on, up to its end.
int do_paste_sfx(int note);
// The marked sound effects moved to target (onto empty ones only; patterns
// and instrument notes follow them), or else the clipboard's sound effects
// pasted over target and on, up to the last.
int do_paste_sfxes(int target);
// The clipboard's patterns over target and on, up to the last. Each sound
// effect they play is the cart's own when identical, else is added in an
// empty one (its own number when free; instruments keep theirs) and the
// patterns renumbered.
int do_paste_patterns(int target);

#endif
