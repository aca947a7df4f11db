/*
 * Carries out the cart's drawing calls: clearing, pixels, lines, rectangles, circles, sprites, map
 * and textured lines, text, and the pen, cursor, camera, clip, palette and fill-pattern settings,
 * plus reads and writes of sprite pixels, map cells and sprite flags. Each call reads its
 * arguments with the zb_args rules and moves cart coordinates into target coordinates by
 * subtracting the camera (tx, ty). When a call takes a colour, colour_arg must run before pen_byte
 * so the new pen goes through the draw palette. The call then draws into pstate->draw_target and
 * charges CPU through spend_cpu. The calls share pstate->draw_state, and they reach cart memory
 * through zorbel_peek and zorbel_poke on live_cart.
 */
#include "zb_gfx_api.h"

#include <cstring>

#include "lua.h"
#include "vemo_bitmap.h"
#include "vemo_fixed.h"
#include "vemo_zorbel_cart.h"
#include "zb_args.h"
#include "zorbel_blit.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"
#include "zorbel_screen.h"

static draw_state *ds()
{
    return &pstate->draw_state;
}

// Reads go through the memory layer, so registers such as the colour-pattern one read as the cart
// last poked them.
static int peek_byte(int a)
{
    return zorbel_peek(pstate, pstate->live_cart, a);
}

// The colour-argument rule: the pen takes the integer part; with 0x5f34 = 1
// and bit 0x1000 set, the fraction is a fill pattern (bit 0x100: transparent).
static void colour_arg(lua_State *L, int i)
{
    // v is 16.16 and c is its integer part. For example, 0x1108 with fraction 0x5a5a gives pen
    // 0x08 and pattern 0x5a5a with the transparent flag.
    int32_t v = zb_arg_num(L, i);
    int c = v >> 16;
    ds()->pen_colour = c & 0xff;
    // When the register is not 1 or bit 0x1000 is clear, the fill pattern is left as it was, not
    // cleared.
    if (peek_byte(ZORBEL_REG_COLOUR_PATTERN) == 1 && (c & 0x1000))
        ds()->fill_pattern = (v & 0xffff) | ((c & 0x100) ? ZORBEL_FILL_TRANSPARENT : 0);
}

// The pen colour through the draw palette, both nibbles.
static int pen_byte()
{
    const draw_state *d = ds();
    int p = d->pen_colour & 0xff;
    // Each nibble maps on its own, and the masks drop bit 0x10 (transparency, as palt sets it).
    // With the reset palette, pen 0 maps to 0x10, which becomes 0, and pen 0x1c stays 0x1c.
    return ((d->draw_palette[p >> 4] << 4) & 0xff) | (d->draw_palette[p & 15] & 15);
}

static vemo_bitmap *target()
{
    return pstate->draw_target;
}

static vemo_zorbel_cart *cart()
{
    return pstate->live_cart;
}

static int tx(int x)
{
    // With camera_x 10, cart x 15 lands at target x 5.
    return x - ds()->camera_x;
}

static int ty(int y)
{
    return y - ds()->camera_y;
}

int zb_cls(lua_State *L)
{
    draw_state *d = ds();
    vemo_bitmap *t = target();
    // The colour is the raw byte with no palette, and memset fills every row of the bitmap whole,
    // ignoring any clip; clip and cursor go back to full screen and top left first. The charge is
    // a flat 1024.
    int c = zb_arg_int(L, 1) & 0xff;
    d->clip_x0 = d->clip_y0 = 0;
    d->clip_x1 = ZORBEL_SCREEN_WIDTH;
    d->clip_y1 = ZORBEL_SCREEN_HEIGHT;
    vemo_reset_clip(t);
    d->cursor_x = d->cursor_y = 0;
    for (int y = 0; y < t->h; y++)
        memset(t->rows[y], c, (size_t)t->w);
    spend_cpu(1024);
    return 0;
}

int zb_pset(lua_State *L)
{
    int n = lua_gettop(L);
    // With fewer than two arguments nothing is drawn and the pen stays as it was.
    if (n < 2)
        return 0;
    if (n >= 3)
        colour_arg(L, 3);
    putpixel(target(), tx(zb_arg_int(L, 1)), ty(zb_arg_int(L, 2)), pen_byte(), ds()->fill_pattern);
    return 0;
}

int zb_pget(lua_State *L)
{
    vemo_bitmap *t = target();
    int v = 0;
    if (lua_gettop(L) >= 2) {
        int x = tx(zb_arg_int(L, 1)), y = ty(zb_arg_int(L, 2));
        // Points outside the target's clip read 0, and only the low nibble is returned.
        if (x >= t->clip_x0 && x < t->clip_x1 && y >= t->clip_y0 && y < t->clip_y1)
            v = t->rows[y][x] & 15;
    }
    zb_push_int(L, v);
    return 1;
}

// A line in cart coordinates with the pen colour; charges 1 + R / 2.
static void pen_line(int x0, int y0, int x1, int y1)
{
    // The cost comes from draw_line's result: 10 gives 1 + 5 = 6.
    int r = draw_line(target(), tx(x0), ty(y0), tx(x1), ty(y1), pen_byte());
    spend_cpu(1 + r / 2);
}

int zb_line(lua_State *L)
{
    draw_state *d = ds();
    int n = lua_gettop(L);
    // With no arguments the polyline is broken, so the next two-argument call only sets its start
    // point.
    if (n == 0) {
        d->line_state = 1;
        return 0;
    }
    // One argument sets the colour and also breaks the polyline.
    if (n == 1) {
        d->line_state = 1;
        colour_arg(L, 1);
        return 0;
    }
    // The full form draws a segment and keeps its end for a later two- or three-argument
    // continuation. The ends are stored as int16, so large values wrap.
    if (n >= 4) {
        if (n >= 5)
            colour_arg(L, 5);
        int x1 = zb_arg_int(L, 3), y1 = zb_arg_int(L, 4);
        d->line_x = (int16_t)x1;
        d->line_y = (int16_t)y1;
        d->line_state = 0;
        pen_line(zb_arg_int(L, 1), zb_arg_int(L, 2), x1, y1);
        return 0;
    }
    if (n == 3)
        colour_arg(L, 3);
    int x = zb_arg_int(L, 1), y = zb_arg_int(L, 2);
    // A set bit 0 means no start point is held, so this point becomes the start and nothing is
    // drawn.
    if (d->line_state & 1) {
        d->line_x = (int16_t)x;
        d->line_y = (int16_t)y;
        d->line_state = 0;
        return 0;
    }
    int lx = d->line_x, ly = d->line_y;
    d->line_x = (int16_t)x;
    d->line_y = (int16_t)y;
    // The segment runs from the new point back to the point held before.
    pen_line(x, y, lx, ly);
    return 0;
}

static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int zb_rect(lua_State *L)
{
    if (lua_gettop(L) >= 5)
        colour_arg(L, 5);
    vemo_bitmap *t = target();
    int x0 = tx(zb_arg_int(L, 1)), y0 = ty(zb_arg_int(L, 2)), x1 = tx(zb_arg_int(L, 3)),
        y1 = ty(zb_arg_int(L, 4));
    int c = pen_byte();
    // The four edges are drawn uncharged; the cost below counts only the edges that fall inside
    // the clip.
    draw_line(t, x0, y0, x1, y0, c);
    draw_line(t, x0, y1, x1, y1, c);
    draw_line(t, x0, y0, x0, y1, c);
    draw_line(t, x1, y0, x1, y1, c);
    int left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    // A rectangle wholly outside the clip costs nothing.
    if (right < t->clip_x0 || left >= t->clip_x1 || bottom < t->clip_y0 || top >= t->clip_y1)
        return 0;
    // w is the visible span minus one, and h is the visible height less the two end rows. For 0,0
    // to 9,9 fully inside, w=9 and h=8, so the cost is 3+3+4+4 = 14.
    int w = clamp(right, t->clip_x0, t->clip_x1 - 1) - clamp(left, t->clip_x0, t->clip_x1 - 1);
    int h = clamp(bottom, t->clip_y0, t->clip_y1 - 1) - clamp(top, t->clip_y0, t->clip_y1 - 1) - 1;
    if (h < 0)
        h = 0;
    int cost = 0;
    if (top >= t->clip_y0)
        cost += (w + 3) / 4;
    if (bottom < t->clip_y1)
        cost += (w + 3) / 4;
    if (left >= t->clip_x0)
        cost += h / 2;
    if (right < t->clip_x1)
        cost += h / 2;
    spend_cpu(cost);
    return 0;
}

int zb_rectfill(lua_State *L)
{
    if (lua_gettop(L) >= 5)
        colour_arg(L, 5);
    vemo_bitmap *t = target();
    int x0 = tx(zb_arg_int(L, 1)), y0 = ty(zb_arg_int(L, 2)), x1 = tx(zb_arg_int(L, 3)),
        y1 = ty(zb_arg_int(L, 4));
    int left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    int c = pen_byte();
    int32_t pattern = ds()->fill_pattern;
    // Only the rows are limited to the clip here; left and right go to draw_hline as given.
    int from = top < t->clip_y0 ? t->clip_y0 : top;
    int to = bottom >= t->clip_y1 ? t->clip_y1 - 1 : bottom;
    for (int y = from; y <= to; y++)
        draw_hline(t, left, right, y, c, pattern);
    // The charge is count_pixels over the whole unclipped rectangle, divided by 16.
    spend_cpu(count_pixels(t, left, top, right - left + 1, bottom - top + 1) >> 4);
    return 0;
}

int zb_circ(lua_State *L)
{
    int n = lua_gettop(L);
    if (n < 2)
        return 0;
    if (n >= 4)
        colour_arg(L, 4);
    // An absent or nil radius is 4, and a negative radius draws nothing, after the colour has
    // already been taken.
    int r = zb_arg_int_or(L, 3, 4);
    if (r < 0)
        return 0;
    vemo_bitmap *t = target();
    int x = tx(zb_arg_int(L, 1)), y = ty(zb_arg_int(L, 2));
    draw_circle(t, x, y, r, pen_byte());
    // The charge is made only when the bounding box meets the clip: 2 per row between the clipped
    // top and bottom. For r=4 at y=60 fully inside, that is 2*9 = 18.
    if (x + r >= t->clip_x0 && x - r < t->clip_x1 && y + r >= t->clip_y0 && y - r < t->clip_y1) {
        int bottom = y + r < t->clip_y1 ? y + r : t->clip_y1;
        int top = y - r > t->clip_y0 ? y - r : t->clip_y0;
        spend_cpu(2 * (bottom - top + 1));
    }
    return 0;
}

int zb_circfill(lua_State *L)
{
    int n = lua_gettop(L);
    if (n < 2)
        return 0;
    // The radius is checked before the colour is taken, so a negative radius leaves the pen as it
    // was.
    int r = zb_arg_int_or(L, 3, 4);
    if (r < 0)
        return 0;
    if (n >= 4)
        colour_arg(L, 4);
    vemo_bitmap *t = target();
    int x = tx(zb_arg_int(L, 1)), y = ty(zb_arg_int(L, 2));
    draw_fillcircle(t, x, y, r, pen_byte());
    int d = 2 * r + 1;
    // d is the box side. For r=4 with count_pixels giving 81, the cost is 9 + 5 - 1 = 13.
    spend_cpu(d + (count_pixels(t, x - r, y - r, d, d) >> 4) - 1);
    return 0;
}

int zb_spr(lua_State *L)
{
    int n = lua_gettop(L);
    int s = zb_arg_int(L, 1);
    if (s < 0 || s > 255 || !cart())
        return 0;
    int w = 8, h = 8, flip_x = 0, flip_y = 0;
    if (n >= 4) {
        // Width and height count in sprites as 16.16 values, times 8 pixels: 1.5 gives 12 pixels,
        // capped at 128. The flip arguments are read only in this form.
        w = (int)(((int64_t)zb_arg_num(L, 4) * 8) >> 16);
        h = (int)(((int64_t)zb_arg_num(L, 5) * 8) >> 16);
        if (w <= 0 || h <= 0)
            return 0;
        w = w > 128 ? 128 : w;
        h = h > 128 ? 128 : h;
        flip_x = lua_toboolean(L, 6);
        flip_y = lua_toboolean(L, 7);
    }
    int x = tx(zb_arg_int(L, 2)), y = ty(zb_arg_int(L, 3));
    // The sheet is 16 sprites wide, 8 pixels each: sprite 17 starts at 8,8.
    zorbel_draw_spr(cart()->gfx, target(), (s & 15) * 8, (s >> 4) * 8, x, y, w, h, flip_x, flip_y,
                    ds()->draw_palette);
    spend_cpu(count_pixels(target(), x, y, w, h));
    return 0;
}

int zb_sspr(lua_State *L)
{
    int n = lua_gettop(L);
    int sx = zb_arg_int(L, 1), sy = zb_arg_int(L, 2), sw = zb_arg_int(L, 3), sh = zb_arg_int(L, 4);
    int dx = tx(zb_arg_int(L, 5)), dy = ty(zb_arg_int(L, 6));
    int dw = sw, dh = sh;
    if (n >= 7) {
        dw = zb_arg_int(L, 7);
        dh = zb_arg_int(L, 8);
    }
    // The source size must be 1 to 128. The destination size defaults to the source size, and a
    // zero destination size draws nothing.
    if (sw < 1 || sw > 128 || sh < 1 || sh > 128 || dw == 0 || dh == 0 || !cart())
        return 0;
    int flip_x = lua_toboolean(L, 9), flip_y = lua_toboolean(L, 10);
    // A negative width mirrors: with dw -16 at dx 40, the flipped image covers 24 to 39. Height
    // works the same way below.
    if (dw < 0) {
        dw = -dw;
        dx -= dw;
        flip_x = !flip_x;
    }
    if (dh < 0) {
        dh = -dh;
        dy -= dh;
        flip_y = !flip_y;
    }
    // The source is first blitted, flipped and through the draw palette, into a scratch bitmap of
    // sw by sh, then stretched onto the target. With no scratch bitmap, nothing is drawn.
    vemo_bitmap *scratch = zorbel_scratch_bitmap(&tmp_sspr_bmp, sw, sh);
    if (!scratch)
        return 0;
    zorbel_blit(cart()->gfx, scratch, sx, sy, 0, 0, sw, sh, flip_x, flip_y, ds()->draw_palette);
    zorbel_stretch_blit(scratch, target(), dx, dy, dw, dh);
    spend_cpu(count_pixels(target(), dx, dy, dw, dh));
    return 0;
}

int zb_map(lua_State *L)
{
    // Without a size the whole 128 by 32 area is drawn.
    int w = 128, h = 32, layer = 0;
    if (lua_gettop(L) >= 5) {
        // The size is checked as 16.16 before truncation, so 0.5 is refused.
        if (zb_arg_num(L, 5) < VEMO_FIX_ONE || zb_arg_num(L, 6) < VEMO_FIX_ONE)
            return 0;
        w = zb_arg_int(L, 5);
        h = zb_arg_int(L, 6);
        layer = zb_arg_int(L, 7);
    }
    int cost = zorbel_draw_map(cart(), target(), zb_arg_int(L, 1), zb_arg_int(L, 2),
                               tx(zb_arg_int(L, 3)), ty(zb_arg_int(L, 4)), w, h, layer);
    spend_cpu(cost);
    return 0;
}

int zb_tline(lua_State *L)
{
    int n = lua_gettop(L);
    // tline keeps 16.16 precision throughout: the camera is shifted into 16.16 and subtracted in
    // unsigned arithmetic so the result wraps instead of overflowing.
    uint32_t cx = (uint32_t)ds()->camera_x << 16, cy = (uint32_t)ds()->camera_y << 16;
    int32_t x0 = (int32_t)((uint32_t)zb_arg_num(L, 1) - cx),
            y0 = (int32_t)((uint32_t)zb_arg_num(L, 2) - cy);
    int32_t x1 = (int32_t)((uint32_t)zb_arg_num(L, 3) - cx),
            y1 = (int32_t)((uint32_t)zb_arg_num(L, 4) - cy);
    // The default step is 0x2000, which is 0.125 in 16.16.
    int32_t mdx = n >= 7 ? zb_arg_num(L, 7) : 0x2000;
    int32_t mdy = n >= 8 ? zb_arg_num(L, 8) : 0;
    int r = draw_tline(target(), x0, y0, x1, y1, zb_arg_num(L, 5), zb_arg_num(L, 6), mdx, mdy,
                       zb_arg_int(L, 9));
    // Costs 2 per unit of draw_tline's result, plus 1.
    spend_cpu(2 * r + 1);
    return 0;
}

int zb_print(lua_State *L)
{
    int n = lua_gettop(L);
    if (n == 0)
        return 0;
    draw_state *d = ds();
    const char *text;
    size_t len;
    // The text follows the same rule as zb_arg_print_text, but it keeps the length so embedded
    // zero bytes print. The pushed name string stays on the stack until the call returns.
    switch (lua_type(L, 1)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        text = lua_tolstring(L, 1, &len);
        break;
    case LUA_TBOOLEAN:
        text = lua_toboolean(L, 1) ? "true" : "false";
        len = strlen(text);
        break;
    default:
        text = lua_pushfstring(L, "[%s]", lua_typename(L, lua_type(L, 1)));
        len = strlen(text);
        break;
    }
    int colour = d->pen_colour;
    // The colour is argument 2 with two arguments and argument 4 with four or more, each mapped
    // through the palette. With one or three arguments the raw pen is used.
    if (n == 2 || n >= 4) {
        colour_arg(L, n == 2 ? 2 : 4);
        colour = pen_byte();
    } else if (n == 3) {
        colour = d->pen_colour;
    }
    if (n >= 3) {
        d->cursor_x = zb_arg_int(L, 2);
        d->cursor_y = zb_arg_int(L, 3);
    }
    // Text wraps only while a stop is pending.
    int flags = pstate->pending_action == ZORBEL_PENDING_STOP ? ZORBEL_TEXT_WRAP : 0;
    int y0 = ty(d->cursor_y);
    int y1 = zorbel_draw_text_ex(target(), text, len, pstate->font_pod, tx(d->cursor_x), y0, flags,
                                 colour);
    spend_cpu(8 * (int)len + 2);
    // Without a position the cursor moves down, with one cursor_cr per 6 pixels from y0 to the
    // returned y1: two calls when y1 is y0 + 6.
    if (n <= 2)
        for (int y = y1; y >= y0; y -= 6)
            cursor_cr();
    return 0;
}

int zb_color(lua_State *L)
{
    int old = ds()->pen_colour;
    // With no arguments the pen resets to ZORBEL_PRINT_TEXT. The old pen is returned unmapped.
    if (lua_gettop(L) == 0)
        ds()->pen_colour = ZORBEL_PRINT_TEXT;
    else
        colour_arg(L, 1);
    zb_push_int(L, old);
    return 1;
}

int zb_cursor(lua_State *L)
{
    draw_state *d = ds();
    int old_x = d->cursor_x, old_y = d->cursor_y, old_c = d->pen_colour;
    // Missing arguments read as 0, so cursor() homes the cursor.
    d->cursor_x = zb_arg_int(L, 1);
    d->cursor_y = zb_arg_int(L, 2);
    if (lua_gettop(L) >= 3)
        colour_arg(L, 3);
    zb_push_int(L, old_x);
    zb_push_int(L, old_y);
    zb_push_int(L, old_c);
    return 3;
}

int zb_camera(lua_State *L)
{
    draw_state *d = ds();
    int old_x = d->camera_x, old_y = d->camera_y;
    // The camera is stored as int16, and camera() with no arguments resets it to 0,0.
    d->camera_x = (int16_t)zb_arg_int(L, 1);
    d->camera_y = (int16_t)zb_arg_int(L, 2);
    zb_push_int(L, old_x);
    zb_push_int(L, old_y);
    return 2;
}

int zb_clip(lua_State *L)
{
    draw_state *d = ds();
    // The old clip is returned as x, y, width and height.
    int old[4] = {d->clip_x0, d->clip_y0, d->clip_x1 - d->clip_x0, d->clip_y1 - d->clip_y0};
    int x0 = 0, y0 = 0, x1 = ZORBEL_SCREEN_WIDTH, y1 = ZORBEL_SCREEN_HEIGHT;
    if (lua_gettop(L) >= 4) {
        x0 = zb_arg_int(L, 1);
        y0 = zb_arg_int(L, 2);
        x1 = x0 + zb_arg_int(L, 3);
        y1 = y0 + zb_arg_int(L, 4);
    }
    // Each edge is clamped to the screen: clip(-10,0,50,50) gives x0 0 and x1 40.
    d->clip_x0 = clamp(x0, 0, ZORBEL_SCREEN_WIDTH);
    d->clip_y0 = clamp(y0, 0, ZORBEL_SCREEN_HEIGHT);
    d->clip_x1 = clamp(x1, 0, ZORBEL_SCREEN_WIDTH);
    d->clip_y1 = clamp(y1, 0, ZORBEL_SCREEN_HEIGHT);
    vemo_set_clip(target(), d->clip_x0, d->clip_y0, d->clip_x1, d->clip_y1);
    for (int v : old)
        zb_push_int(L, v);
    return 4;
}

// A display palette entry; bit 0x80 asks for an extended colour.
static void set_display_entry(int c, int v)
{
    // Only the low nibble and bit 0x80 are kept.
    ds()->display_palette[c & 15] = v & 0x8f;
    if (v & 0x80)
        activate_extpal_glitch();
}

static void set_draw_entry(int c, int v)
{
    // The transparency bit 0x10 survives the change.
    int32_t *e = &ds()->draw_palette[c & 15];
    *e = (*e & 0x10) | (v & 15);
}

// A palette-choice argument: present and outside [0, 1) means the display.
static int display_choice(lua_State *L, int i)
{
    if (lua_gettop(L) < i)
        return 0;
    int32_t p = zb_arg_num(L, i);
    // 0.5 still picks the draw palette, while 1 or -1 picks the display palette.
    return p < 0 || p >= VEMO_FIX_ONE;
}

int zb_pal(lua_State *L)
{
    draw_state *d = ds();
    int n = lua_gettop(L);
    if (n >= 1 && lua_istable(L, 1)) {
        int display = display_choice(L, 2);
        lua_pushnil(L);
        // Entries with numeric keys are set and others are skipped, but each costs 2. The value is
        // popped so the key is left for lua_next.
        while (lua_next(L, 1)) {
            if (lua_type(L, -2) == LUA_TNUMBER) {
                int k = zb_arg_int(L, -2), v = zb_arg_int(L, -1);
                if (display)
                    set_display_entry(k, v);
                else
                    set_draw_entry(k, v);
            }
            spend_cpu(2);
            lua_pop(L, 1);
        }
        return 0;
    }
    // Any call with one non-table argument also resets both palettes, with colour 0 transparent
    // again.
    if (n <= 1) {
        for (int c = 0; c < 16; c++) {
            d->draw_palette[c] = c == 0 ? 0x10 : c;
            d->display_palette[c] = c;
        }
        zb_push_int(L, 0);
        return 1;
    }
    int c0 = zb_arg_int(L, 1), c1 = zb_arg_int(L, 2);
    if (display_choice(L, 3)) {
        int old = d->display_palette[c0 & 15];
        set_display_entry(c0, c1);
        zb_push_int(L, old);
        return 1;
    }
    // The old draw entry is returned with its transparency bit.
    int old = d->draw_palette[c0 & 15];
    set_draw_entry(c0, c1);
    zb_push_int(L, old);
    return 1;
}

// The transparency bits as palt gives them: colour 0 in bit 15, signed.
static int transparency_mask()
{
    int mask = 0;
    for (int c = 0; c < 16; c++)
        if (ds()->draw_palette[c] & 0x10)
            mask |= 0x8000 >> c;
    // When only colour 0 is transparent, the mask is 0x8000, which reads as -32768.
    return (int16_t)mask;
}

int zb_palt(lua_State *L)
{
    draw_state *d = ds();
    int n = lua_gettop(L);
    // Two arguments set or clear one colour's bit and return whether it was transparent.
    if (n >= 2) {
        int c = zb_arg_int(L, 1) & 15;
        int old = d->draw_palette[c] & 0x10;
        d->draw_palette[c] = (d->draw_palette[c] & 15) | (lua_toboolean(L, 2) ? 0x10 : 0);
        lua_pushboolean(L, old != 0);
        return 1;
    }
    int old = transparency_mask();
    // With no arguments only colour 0 is transparent. Bit 15 - c is colour c, so 0x0001 is colour
    // 15.
    int bits = n == 0 ? 0x8000 : zb_arg_int(L, 1);
    for (int c = 0; c < 16; c++)
        d->draw_palette[c] = (d->draw_palette[c] & 15) | ((bits >> (15 - c) & 1) << 4);
    if (n == 1)
        spend_cpu(2);
    zb_push_int(L, old);
    return 1;
}

int zb_fillp(lua_State *L)
{
    draw_state *d = ds();
    int32_t old = d->fill_pattern;
    int32_t p = zb_arg_num(L, 1);
    // The pattern is the integer part, and fraction bit 0x8000 (0.5) adds the transparent flag.
    // With no arguments the pattern is cleared. The old pattern is returned in the same encoding.
    d->fill_pattern = lua_gettop(L) == 0 ? 0
                                         : (int32_t)(((uint32_t)p >> 16) & 0xffff) |
                                               ((p & 0x8000) ? ZORBEL_FILL_TRANSPARENT : 0);
    lua_pushnumber(
        L, (lua_Number)(((uint32_t)old << 16) | ((old & ZORBEL_FILL_TRANSPARENT) ? 0x8000u : 0u)));
    return 1;
}

int zb_sget(lua_State *L)
{
    int x = zb_arg_int(L, 1), y = zb_arg_int(L, 2), v = 0;
    vemo_zorbel_cart *c = cart();
    // Missing sheet or a point outside it reads 0.
    if (c && c->gfx && x >= 0 && y >= 0 && x < c->gfx->w && y < c->gfx->h)
        v = c->gfx->rows[y][x] & 15;
    zb_push_int(L, v);
    return 1;
}

int zb_sset(lua_State *L)
{
    int x = zb_arg_int(L, 1), y = zb_arg_int(L, 2);
    if (x < 0 || y < 0 || x >= 128 || y >= 128)
        return 0;
    // Without a colour the raw pen's low nibble is used, not the palette.
    int c = (lua_gettop(L) >= 3 ? zb_arg_int(L, 3) : ds()->pen_colour) & 15;
    // Two pixels share a byte and a row is 64 bytes; odd x is the high nibble. x=5, y=2 gives byte
    // 130, high nibble.
    int a = y * 64 + x / 2;
    int b = peek_byte(a);
    b = (x & 1) ? (b & 0x0f) | c << 4 : (b & 0xf0) | c;
    zorbel_poke(pstate, cart(), a, b);
    return 0;
}

int zb_mget(lua_State *L)
{
    int x = zb_arg_int(L, 1), y = zb_arg_int(L, 2), v = 0;
    vemo_zorbel_cart *c = cart();
    if (c && c->map && x >= 0 && y >= 0 && x < c->map->w && y < c->map->h)
        v = c->map->rows[y][x];
    zb_push_int(L, v);
    return 1;
}

// The map's cells live at 0x2000 (rows 0-31) and 0x1000 (rows 32-63, shared
// with the sheet's lower half): the poke keeps the map and the sheet in step.
int zb_mset(lua_State *L)
{
    int x = zb_arg_int(L, 1), y = zb_arg_int(L, 2), v = zb_arg_int(L, 3) & 0xff;
    if (x < 0 || y < 0 || x >= 128 || y >= 64)
        return 0;
    // y=40, x=3 goes to ZORBEL_MEM_GFX_MAP + 8*128 + 3.
    int a = y < 32 ? ZORBEL_MEM_MAP + y * 128 + x : ZORBEL_MEM_GFX_MAP + (y - 32) * 128 + x;
    zorbel_poke(pstate, cart(), a, v);
    return 0;
}

int zb_fget(lua_State *L)
{
    int n = lua_gettop(L);
    if (n == 0)
        return 0;
    int s = zb_arg_int(L, 1);
    // A sprite out of range, or no cart, has flags 0.
    int flags = s >= 0 && s < 256 && cart() ? cart()->sprite_flags[s] & 0xff : 0;
    if (n == 1) {
        zb_push_int(L, flags);
        return 1;
    }
    int f = zb_arg_int(L, 2);
    lua_pushboolean(L, s >= 0 && s < 256 && f >= 0 && f < 8 && (flags >> f & 1));
    return 1;
}

int zb_fset(lua_State *L)
{
    int n = lua_gettop(L);
    int s = zb_arg_int(L, 1);
    if (n < 2 || s < 0 || s > 255 || !cart())
        return 0;
    int flags = cart()->sprite_flags[s] & 0xff;
    // Two arguments replace all 8 bits, while three set or clear the one bit f.
    if (n == 2) {
        flags = zb_arg_int(L, 2) & 0xff;
    } else {
        int f = zb_arg_int(L, 2);
        if (f < 0 || f >= 8)
            return 0;
        flags = lua_toboolean(L, 3) ? flags | 1 << f : flags & ~(1 << f);
    }
    zorbel_poke(pstate, cart(), ZORBEL_MEM_FLAGS + s, flags);
    return 0;
}

int zb_map_display(lua_State *L)
{
    int32_t v = zb_arg_num(L, 1);
    // A value below 1.0 is always taken, and a negative one clamps to 0. Higher values are taken
    // only when the machine-flags register is 1. The result says whether the value was applied.
    if (v < VEMO_FIX_ONE || peek_byte(ZORBEL_REG_MACHINE_FLAGS) == 1) {
        set_draw_display(clamp(v >> 16, 0, 7));
        lua_pushboolean(L, 1);
    } else {
        lua_pushboolean(L, 0);
    }
    return 1;
}
