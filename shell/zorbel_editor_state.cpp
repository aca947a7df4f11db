/*
 * Keeps the editors' working state: double bitmaps for the map, the sprite sheet and each sound
 * effect, plus backups and undo snapshots of a cart. The restore functions swap data instead of
 * copying it, so a second restore brings back what the first one replaced. An undo snapshot is a
 * flat buffer whose layout is chosen by companion_of, which looks at pitem[0].cart's gfx and map.
 * Sound snapshots hold the sound block and the sound view. Bitmap snapshots hold a shape and
 * pixels, then a selection, flags and view settings that are read from and written to
 * pstate->editor_state.
 */
#include "zorbel_editor_state.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"

// The side of the map and sprite-sheet double bitmaps; copy_bitmap also uses it as the extent of
// every blit.
#define EDITED_SIZE 128
#define SFX_W       8
#define SFX_H       32

dbmp *zorbel_map_dbmp;
dbmp *zorbel_gfx_dbmp;
dbmp *zorbel_sfx_dbmp[ZORBEL_SFX_EDITOR_DBMPS];

void destroy_dbmp(dbmp *d)
{
    if (!d)
        return;
    vemo_destroy_bitmap(d->selection);
    vemo_destroy_bitmap(d->layer);
    vemo_destroy_bitmap(d->saved);
    vemo_destroy_bitmap(d->saved_selection);
    vemo_free(d);
}

dbmp *create_dbmp(int w, int h)
{
    // The block is zeroed, so the flags and padding start at 0, and any bitmap that was never
    // created is still a null pointer when destroy_dbmp runs after a partial failure.
    auto *d = (dbmp *)vemo_calloc(sizeof(dbmp));
    if (!d)
        return nullptr;
    d->selection = vemo_create_bitmap(w, h, 8);
    d->layer = vemo_create_bitmap(w, h, 8);
    d->saved = vemo_create_bitmap(w, h, 8);
    d->saved_selection = vemo_create_bitmap(w, h, 8);
    if (!d->selection || !d->layer || !d->saved || !d->saved_selection) {
        destroy_dbmp(d);
        return nullptr;
    }
    return d;
}

void zorbel_create_editor_bitmaps()
{
    // Only slots that are still null get created, so a repeat call keeps the existing bitmaps and
    // retries only the ones that failed.
    if (!zorbel_map_dbmp)
        zorbel_map_dbmp = create_dbmp(EDITED_SIZE, EDITED_SIZE);
    if (!zorbel_gfx_dbmp)
        zorbel_gfx_dbmp = create_dbmp(EDITED_SIZE, EDITED_SIZE);
    for (dbmp *&d : zorbel_sfx_dbmp)
        if (!d)
            d = create_dbmp(SFX_W, SFX_H);
}

static void copy_bitmap(vemo_bitmap *src, vemo_bitmap *dst)
{
    // Always blits a 128x128 region from the origin of src to the origin of dst, whatever sizes
    // the two bitmaps have.
    if (src && dst)
        vemo_blit(src, dst, 0, 0, 0, 0, EDITED_SIZE, EDITED_SIZE);
}

void backup_bmp(vemo_bitmap *bitmap, dbmp *d, const int32_t *flags)
{
    if (!d)
        return;
    copy_bitmap(bitmap, d->saved);
    copy_bitmap(d->selection, d->saved_selection);
    // Copies the whole 256-entry sprite_flags array of the dbmp.
    if (flags)
        memcpy(d->sprite_flags, flags, sizeof d->sprite_flags);
}

// Swapping instead of copying lets restore_bmp undo itself: restoring twice gives back the picture
// as it was before the first restore.
static void swap_pixels(vemo_bitmap *a, vemo_bitmap *b)
{
    if (!a || !b || a->w != b->w || a->h != b->h || a->bpp != b->bpp)
        return;
    // A byte count of the whole picture; for example 128x128 at 8 bpp is 16384 bytes. Bitmaps
    // whose shapes differ are left untouched.
    size_t n = (size_t)a->w * a->h * (a->bpp / 8);
    for (size_t i = 0; i < n; i++) {
        uint8_t t = a->pixels[i];
        a->pixels[i] = b->pixels[i];
        b->pixels[i] = t;
    }
}

void restore_bmp(vemo_bitmap *bitmap, dbmp *d, int32_t *flags)
{
    if (!d)
        return;
    swap_pixels(bitmap, d->saved);
    if (flags) {
        for (int i = 0; i < 256; i++) {
            int32_t t = flags[i];
            flags[i] = d->sprite_flags[i];
            d->sprite_flags[i] = t;
        }
    }
    // Only the live selection is cleared; saved_selection is not swapped back.
    vemo_clear_bitmap(d->selection);
}

int get_selected_area(const vemo_bitmap *s, int *x0, int *y0, int *x1, int *y1)
{
    if (!s)
        return 0;
    // The box starts empty, so the first set pixel sets all four bounds. For example, pixels at
    // (3,5) and (7,2) give the box (3,2) to (7,5).
    int found = 0, ax = s->w, ay = s->h, bx = -1, by = -1;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            if (s->rows[y][x]) {
                found = 1;
                ax = x < ax ? x : ax;
                ay = y < ay ? y : ay;
                bx = x > bx ? x : bx;
                by = y > by ? y : by;
            }
    if (found) {
        *x0 = ax;
        *y0 = ay;
        *x1 = bx;
        *y1 = by;
    }
    return found;
}

int selection_active(const vemo_bitmap *s)
{
    int x0, y0, x1, y1;
    return get_selected_area(s, &x0, &y0, &x1, &y1);
}

// The sound effects, patterns and pattern flags lie together in the cart.
size_t zorbel_sound_block_size()
{
    // The size comes from member offsets, so it follows the cart struct's layout; the difference
    // is only meaningful because sfx comes before sprite_flags.
    return offsetof(vemo_zorbel_cart, sprite_flags) - offsetof(vemo_zorbel_cart, sfx);
}

void backup_audio(const vemo_zorbel_cart *cart, void *buffer)
{
    if (cart && buffer)
        memcpy(buffer, cart->sfx, zorbel_sound_block_size());
}

void restore_audio(vemo_zorbel_cart *cart, void *buffer)
{
    if (!cart || !buffer)
        return;
    // The bytes are swapped one by one, so the buffer ends up with the cart's current sound and a
    // second call puts it back.
    auto *a = (uint8_t *)cart->sfx, *b = (uint8_t *)buffer;
    for (size_t i = 0; i < zorbel_sound_block_size(); i++) {
        uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// ---- notes

void backup_sfx(const vemo_sfx *sfx, vemo_bitmap *notes)
{
    (void)sfx;
    (void)notes;
}

void restore_sfx(vemo_sfx *sfx, const vemo_bitmap *notes)
{
    if (!sfx || !notes || notes->w < 6 || notes->h < VEMO_CART_NOTE_COUNT || notes->bpp != 8)
        return;
    for (int n = 0; n < VEMO_CART_NOTE_COUNT; n++) {
        const uint8_t *row = notes->rows[n];
        vemo_sfx_note *note = &sfx->notes[n];
        // Rebuilds the absolute pitch from the pitch within the octave and the octave; for example
        // row[0]=4 and row[1]=2 give 28.
        note->pitch = row[0] + 12 * row[1];
        note->waveform = row[2];
        note->volume = row[3];
        note->effect = row[4];
        note->custom = row[5];
    }
}

// ---- undo snapshots

// The view settings each editor's snapshot keeps, so that an undo shows the
// change it takes back.
typedef int32_t editor_state::*view_setting;
// A run of editor_state members, given as member pointers, together with their count.
struct view_settings {
    const view_setting *at;
    int count;
};
static const view_setting sound_view[] = {&editor_state::sfx, &editor_state::sfx_mode,
                                          &editor_state::note, &editor_state::pattern};
static const view_setting sheet_view[] = {&editor_state::sprite, &editor_state::gfx_zoom,
                                          &editor_state::gfx_tab};
static const view_setting map_view[] = {&editor_state::map_x, &editor_state::map_y,
                                        &editor_state::map_zoom};
// The count uses sizeof, so it needs a real array. For example, sound_view gives 4 settings, which
// view_bytes turns into 16 bytes.
#define VIEW(list)                                                                                 \
    view_settings                                                                                  \
    {                                                                                              \
        list, (int)(sizeof list / sizeof list[0])                                                  \
    }

static size_t view_bytes(view_settings v)
{
    return (size_t)v.count * sizeof(int32_t);
}

static bool add_view(vemo_stream *b, view_settings v)
{
    for (int i = 0; i < v.count; i++) {
        // Each member is read through its member pointer into a local, so each setting adds
        // exactly 4 bytes to the buffer.
        int32_t value = pstate->editor_state.*v.at[i];
        if (!cbuffer_add_data(b, &value, sizeof value))
            return false;
    }
    return true;
}

static void take_view(const uint8_t *from, view_settings v)
{
    // memcpy copes with a settings offset inside the buffer that may not be aligned for int32_t.
    for (int i = 0; i < v.count; i++)
        memcpy(&(pstate->editor_state.*v.at[i]), from + i * sizeof(int32_t), sizeof(int32_t));
}

vemo_stream *create_undo_sfx64_state(const vemo_zorbel_cart *cart)
{
    size_t n = zorbel_sound_block_size();
    // The buffer is requested at the exact byte count the snapshot will take; a null cart gives a
    // null snapshot.
    vemo_stream *b = cart ? vemo_create_buffer((int)(n + view_bytes(VIEW(sound_view)))) : nullptr;
    if (b && (!cbuffer_add_data(b, cart->sfx, (int)n) || !add_view(b, VIEW(sound_view)))) {
        vemo_destroy_buffer(b);
        return nullptr;
    }
    return b;
}

int restore_undo_sfx64_state(vemo_zorbel_cart *cart, vemo_stream *state)
{
    size_t n = zorbel_sound_block_size();
    // An exact size match is required, so a snapshot of any other layout, such as a bitmap
    // snapshot, is refused before anything is written.
    if (!cart || !state || state->size != (int)(n + view_bytes(VIEW(sound_view))))
        return 1;
    memcpy(cart->sfx, state->data, n);
    take_view(state->data + n, VIEW(sound_view));
    return 0;
}

// What goes with an edited bitmap of the working cart in its snapshot: the
// double bitmap whose selection layer it keeps, the sprite flags and the
// view settings. Other bitmaps have none of these.
struct companion {
    dbmp *d;
    int32_t *flags;
    view_settings view;
};

static companion companion_of(const vemo_bitmap *bitmap)
{
    // The match is by pointer identity against the working cart's own gfx and map.
    vemo_zorbel_cart *cart = pitem[0].cart;
    if (cart && bitmap && bitmap == cart->gfx)
        return {zorbel_gfx_dbmp, cart->sprite_flags, VIEW(sheet_view)};
    if (cart && bitmap && bitmap == cart->map)
        return {zorbel_map_dbmp, nullptr, VIEW(map_view)};
    // Any other bitmap gets no selection, no flags and an empty view, so its snapshot is just a
    // shape and pixels.
    return {nullptr, nullptr, {nullptr, 0}};
}

static size_t pixel_bytes(const vemo_bitmap *b)
{
    return (size_t)b->w * b->h * (b->bpp / 8);
}

// Each stored bitmap starts with three int32 values (w, h, bpp), 12 bytes in all.
#define SHAPE_BYTES (3 * sizeof(int32_t))
#define FLAG_BYTES  (VEMO_CART_SPRITE_COUNT * sizeof(int32_t))

static bool add_pixels(vemo_stream *b, const vemo_bitmap *bitmap)
{
    int32_t shape[3] = {bitmap->w, bitmap->h, bitmap->bpp};
    return cbuffer_add_data(b, shape, sizeof shape) &&
           cbuffer_add_data(b, bitmap->pixels, (int)pixel_bytes(bitmap));
}

static vemo_bitmap *selection_of(const companion &c)
{
    return c.d ? c.d->selection : nullptr;
}

// The size a snapshot of bitmap takes.
static size_t snapshot_bytes(const vemo_bitmap *bitmap, const companion &c)
{
    // The order is the bitmap, then the selection, then the flags, then the view; writing,
    // checking and restoring all follow this order.
    size_t n = SHAPE_BYTES + pixel_bytes(bitmap);
    if (selection_of(c))
        n += SHAPE_BYTES + pixel_bytes(selection_of(c));
    if (c.flags)
        n += FLAG_BYTES;
    return n + view_bytes(c.view);
}

vemo_stream *create_undo_bmp_state(vemo_bitmap *bitmap)
{
    if (!bitmap)
        return nullptr;
    companion c = companion_of(bitmap);
    vemo_stream *b = vemo_create_buffer((int)snapshot_bytes(bitmap, c));
    // Each part is added only if the one before succeeded, and any failure destroys the buffer and
    // gives null.
    bool ok = b && add_pixels(b, bitmap);
    if (ok && selection_of(c))
        ok = add_pixels(b, selection_of(c));
    if (ok && c.flags)
        ok = cbuffer_add_data(b, c.flags, FLAG_BYTES) != nullptr;
    if (ok)
        ok = add_view(b, c.view);
    if (!ok) {
        vemo_destroy_buffer(b);
        return nullptr;
    }
    return b;
}

// Whether the snapshot holds a bitmap of this one's shape at offset at.
static bool shape_matches(const vemo_stream *state, size_t at, const vemo_bitmap *bitmap)
{
    int32_t shape[3];
    // Only called after the total size has matched, which keeps this 12-byte read inside the data.
    memcpy(shape, state->data + at, sizeof shape);
    return shape[0] == bitmap->w && shape[1] == bitmap->h && shape[2] == bitmap->bpp;
}

static size_t take_pixels(const vemo_stream *state, size_t at, vemo_bitmap *bitmap)
{
    memcpy(bitmap->pixels, state->data + at + SHAPE_BYTES, pixel_bytes(bitmap));
    // Returns the offset just past this bitmap, where the next part begins.
    return at + SHAPE_BYTES + pixel_bytes(bitmap);
}

int restore_undo_bmp_state(vemo_bitmap *bitmap, vemo_stream *state)
{
    if (!bitmap || !state)
        return 1;
    companion c = companion_of(bitmap);
    vemo_bitmap *selection = selection_of(c);
    // Checked whole before anything changes, so a refused snapshot leaves
    // the picture as it was.
    if (state->size != (int)snapshot_bytes(bitmap, c) || !shape_matches(state, 0, bitmap) ||
        (selection && !shape_matches(state, SHAPE_BYTES + pixel_bytes(bitmap), selection)))
        return 1;
    // Reads the parts back in the order create_undo_bmp_state wrote them.
    size_t at = take_pixels(state, 0, bitmap);
    if (selection)
        at = take_pixels(state, at, selection);
    if (c.flags) {
        memcpy(c.flags, state->data + at, FLAG_BYTES);
        at += FLAG_BYTES;
    }
    take_view(state->data + at, c.view);
    return 0;
}
