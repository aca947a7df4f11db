#include "platform/vemo_platform.h"
#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_input.h"
#include "vemo_sprite.h"
#include "vemo_state.h"
#include "vemo_video.h"

vemo_bitmap *vemo_mouse_bmp;
static vemo_bitmap *cursor_bmp;
static int cursor_hot_x, cursor_hot_y;
static int cursor_shown;

// A position set by vemo_set_mouse, with the pointer position it was set at.
static struct {
    int active;
    int x, y;
    int pointer_x, pointer_y;
} set_position;

static int button_went_down;

int vemo_mouse_init()
{
    vemo_destroy_bitmap(vemo_mouse_bmp);
    vemo_mouse_bmp = vemo_create_bitmap(33, 33, 32);
    vemo_bitmap *b = vemo_mouse_bmp;
    if (!b)
        return 1;
    vemo_clear_bitmap(b);
    const int32_t white = (int32_t)0xFFFFFFFFu, grey = (int32_t)0xFFA0A0A0u;
    vemo_rectfill(b, 15, 8, 17, 24, white);
    vemo_rectfill(b, 8, 15, 24, 17, white);
    vemo_rectfill(b, 16, 9, 16, 23, grey);
    vemo_rectfill(b, 9, 16, 23, 16, grey);
    vemo_rectfill(b, 11, 11, 21, 21, 0);
    vemo_rectfill(b, 16, 11, 16, 21, white);
    vemo_rectfill(b, 11, 16, 21, 16, white);
    vemo_rectfill(b, 14, 14, 18, 18, 0);
    vemo_set_mouse_bmp(b, 16, 16);
    return 0;
}

void vemo_set_mouse_bmp(vemo_bitmap *bitmap, int hot_x, int hot_y)
{
    cursor_bmp = bitmap;
    vemo_set_mouse_focus(hot_x, hot_y);
}

// The cursor bitmap's point that sits under the pointer.
void vemo_set_mouse_focus(int hot_x, int hot_y)
{
    cursor_hot_x = hot_x;
    cursor_hot_y = hot_y;
}

void vemo_show_mouse()
{
    cursor_shown = 1;
}

void vemo_hide_mouse()
{
    cursor_shown = 0;
}

void vemo_draw_mouse_cursor(vemo_bitmap *dst)
{
    if (!cursor_shown || !cursor_bmp || !dst)
        return;
    int x, y;
    vemo_get_mouse(&x, &y, nullptr);
    vemo_draw_sprite(cursor_bmp, dst, 0, 0, x - cursor_hot_x, y - cursor_hot_y, cursor_bmp->w,
                     cursor_bmp->h);
}

static int window_size(int *w, int *h)
{
    *w = *h = 0;
    if (sdl_window)
        vemo_platform_get()->get_window_size(sdl_window, w, h);
    return *w > 0 && *h > 0;
}

void vemo_get_mouse(int *x, int *y, int *buttons)
{
    // With no screen or no window there is nothing to point at: the pointer
    // is at 0,0 with no button down, every value given.
    int ww, wh;
    if (!vemo_back_page || !window_size(&ww, &wh)) {
        if (x)
            *x = 0;
        if (y)
            *y = 0;
        if (buttons)
            *buttons = 0;
        return;
    }
    int mx = 0, my = 0;
    uint32_t mask = vemo_platform_get()->get_mouse_state(&mx, &my);

    int b = 0;
    if (mask & 1)
        b |= cconfig.rmb_key > 0 && cconfig.rmb_key < VEMO_NUM_SCANCODES && vemokey[cconfig.rmb_key]
                 ? 2
                 : 1;
    if (mask & 4)
        b |= 2;
    if (mask & 2)
        b |= 4;
    if (vemo_get_key_state(vemo_state.mouse_button_key_1))
        b |= 1;
    if (vemo_get_key_state(vemo_state.mouse_button_key_2))
        b |= 2;
    if (buttons)
        *buttons = b;

    int px = mx, py = my;
    vemo_platform_rect r;
    get_dest_rect(&r);
    if (r.w > 0 && r.h > 0) {
        // in 64 bits: the pointer may be far outside a rectangle placed
        // far off
        px = (int)((int64_t)vemo_back_page->w * ((int64_t)mx - r.x) / r.w);
        py = (int)((int64_t)vemo_back_page->h * ((int64_t)my - r.y) / r.h);
    }
    if (set_position.active) {
        if (mx == set_position.pointer_x || my == set_position.pointer_y) {
            px = set_position.x;
            py = set_position.y;
        } else {
            set_position.active = 0;
        }
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

void vemo_get_mouse_deltas(int *dx, int *dy)
{
    int x = vemo_last_mouse_x, y = vemo_last_mouse_y;
    vemo_get_mouse(&x, &y, nullptr);
    if (dx)
        *dx = x - vemo_last_mouse_x;
    if (dy)
        *dy = y - vemo_last_mouse_y;
}

void vemo_set_mouse(int x, int y)
{
    set_position.active = 1;
    set_position.x = x;
    set_position.y = y;
    vemo_platform_get()->get_mouse_state(&set_position.pointer_x, &set_position.pointer_y);
}

void vemo_mouse_frame_start()
{
    button_went_down = 0;
}

void vemo_mouse_event(const vemo_event *ev, uint32_t now)
{
    switch (ev->type) {
    case VEMO_EVENT_MOUSE_BUTTON_DOWN:
        button_went_down = 1;
        break;
    case VEMO_EVENT_MOUSE_BUTTON_UP:
        // Down and up within one frame: too quick for a sampled read to see.
        if (button_went_down) {
            vemo_state.click_button = ev->button;
            vemo_state.click_time = now;
        }
        break;
    case VEMO_EVENT_MOUSE_WHEEL:
        // The movement adds up until its consumer clears it; the totals only
        // record the sums as they stood after this event.
        vemo_state.wheel_x += ev->x;
        vemo_state.wheel_y += ev->y;
        vemo_state.wheel_total_x = vemo_state.wheel_x;
        vemo_state.wheel_total_y = vemo_state.wheel_y;
        break;
    default:
        break;
    }
}
