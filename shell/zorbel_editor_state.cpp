#include "zorbel_editor_state.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_memory.h"
#include "vemo_zorbel_cart.h"

#define EDITED_SIZE 128
#define SFX_W       8
#define SFX_H       32

dbmp *map_dbmp;
dbmp *gfx_dbmp;
dbmp *sfx_dbmp[ZORBEL_SFX_EDITOR_DBMPS];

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
    if (!map_dbmp)
        map_dbmp = create_dbmp(EDITED_SIZE, EDITED_SIZE);
    if (!gfx_dbmp)
        gfx_dbmp = create_dbmp(EDITED_SIZE, EDITED_SIZE);
    for (dbmp *&d : sfx_dbmp)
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
