#include "zorbel_editor_state.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_memory.h"
#include "vemo_zorbel_cart.h"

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
    if (src && dst)
        vemo_blit(src, dst, 0, 0, 0, 0, EDITED_SIZE, EDITED_SIZE);
}

void backup_bmp(vemo_bitmap *bitmap, dbmp *d, const int32_t *flags)
{
    if (!d)
        return;
    copy_bitmap(bitmap, d->saved);
    copy_bitmap(d->selection, d->saved_selection);
    if (flags)
        memcpy(d->sprite_flags, flags, sizeof d->sprite_flags);
}

static void swap_pixels(vemo_bitmap *a, vemo_bitmap *b)
{
    if (!a || !b || a->w != b->w || a->h != b->h || a->bpp != b->bpp)
        return;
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
    vemo_clear_bitmap(d->selection);
}

int get_selected_area(const vemo_bitmap *s, int *x0, int *y0, int *x1, int *y1)
{
    if (!s)
        return 0;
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
        note->pitch = row[0] + 12 * row[1];
        note->waveform = row[2];
        note->volume = row[3];
        note->effect = row[4];
        note->custom = row[5];
    }
}

// ---- undo snapshots

vemo_stream *create_undo_sfx64_state(const vemo_zorbel_cart *cart)
{
    vemo_stream *b = cart ? vemo_create_buffer((int)zorbel_sound_block_size()) : nullptr;
    if (b && !cbuffer_add_data(b, cart->sfx, (int)zorbel_sound_block_size())) {
        vemo_destroy_buffer(b);
        return nullptr;
    }
    return b;
}

int restore_undo_sfx64_state(vemo_zorbel_cart *cart, vemo_stream *state)
{
    if (!cart || !state || state->size != (int)zorbel_sound_block_size())
        return 1;
    memcpy(cart->sfx, state->data, zorbel_sound_block_size());
    return 0;
}

// The double bitmap and flags that go with an edited bitmap of the working
// cart.
static dbmp *companion(const vemo_bitmap *bitmap, int32_t **flags)
{
    vemo_zorbel_cart *cart = pitem[0].cart;
    *flags = nullptr;
    if (!cart || !bitmap)
        return nullptr;
    if (bitmap == cart->gfx) {
        *flags = cart->sprite_flags;
        return zorbel_gfx_dbmp;
    }
    return bitmap == cart->map ? zorbel_map_dbmp : nullptr;
}

static size_t pixel_bytes(const vemo_bitmap *b)
{
    return (size_t)b->w * b->h * (b->bpp / 8);
}

static bool add_pixels(vemo_stream *b, const vemo_bitmap *bitmap)
{
    int32_t shape[3] = {bitmap->w, bitmap->h, bitmap->bpp};
    return cbuffer_add_data(b, shape, sizeof shape) &&
           cbuffer_add_data(b, bitmap->pixels, (int)pixel_bytes(bitmap));
}

vemo_stream *create_undo_bmp_state(vemo_bitmap *bitmap)
{
    if (!bitmap)
        return nullptr;
    int32_t *flags;
    dbmp *d = companion(bitmap, &flags);
    vemo_stream *b = vemo_create_buffer((int)pixel_bytes(bitmap) * 2 + 2048);
    bool ok = b && add_pixels(b, bitmap);
    if (ok && d && d->selection)
        ok = add_pixels(b, d->selection);
    if (ok && flags)
        ok = cbuffer_add_data(b, flags, 256 * sizeof(int32_t)) != nullptr;
    if (!ok) {
        vemo_destroy_buffer(b);
        return nullptr;
    }
    return b;
}

// Copies one bitmap's pixels back from a snapshot at offset; false when the
// snapshot's shape does not match.
static bool take_pixels(const vemo_stream *state, size_t *at, vemo_bitmap *bitmap)
{
    int32_t shape[3];
    size_t n = pixel_bytes(bitmap);
    if (*at + sizeof shape > (size_t)state->size)
        return false;
    memcpy(shape, state->data + *at, sizeof shape);
    if (shape[0] != bitmap->w || shape[1] != bitmap->h || shape[2] != bitmap->bpp ||
        *at + sizeof shape + n > (size_t)state->size)
        return false;
    memcpy(bitmap->pixels, state->data + *at + sizeof shape, n);
    *at += sizeof shape + n;
    return true;
}

int restore_undo_bmp_state(vemo_bitmap *bitmap, vemo_stream *state)
{
    if (!bitmap || !state)
        return 1;
    int32_t *flags;
    dbmp *d = companion(bitmap, &flags);
    size_t at = 0;
    if (!take_pixels(state, &at, bitmap))
        return 1;
    if (d && d->selection && !take_pixels(state, &at, d->selection))
        return 1;
    if (flags && at + 256 * sizeof(int32_t) <= (size_t)state->size)
        memcpy(flags, state->data + at, 256 * sizeof(int32_t));
    return 0;
}
