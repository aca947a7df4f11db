#include "zorbel_message.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_pod.h"
#include "vemo_sprite.h"
#include "vemo_text.h"
#include "zorbel_app.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"

#define SLIDE_MS         200
#define SLIDE_STEP_MS    20
#define HOVER_MARGIN_MS  10
#define DEVKIT_MOUSE     "devkit mouse enabled"
#define DEVKIT_KEYBOARD  "devkit keyboard enabled"
#define GUI_MOUSE_PIC    226
#define GUI_KEYBOARD_PIC 227

// Under -x the status line is told once (a message set again while it still
// shows is the same one on the screen): on standard output, which carries
// the cart's lines and the replies to what it asked, or for the player's own
// notices on standard error and in the log.
static int set_message(const char *text, int extra_ms, bool notice)
{
    int now = vemo_get_time();
    if (!text)
        text = "";
    bool showing = now < app.message_end && strncmp(app.message, text, sizeof app.message - 1) == 0;
    snprintf(app.message, sizeof app.message, "%s", text);
    if (pstate->quit_when_stopped && !showing) {
        if (notice) {
            vemo_tell_user("%s", app.message);
            vemo_log_report(app.message);
        } else {
            zorbel_print_headless(app.message);
        }
    }
    app.message_start = now;
    app.message_colour = 15;
    app.message_end = now + ZORBEL_MESSAGE_BASE + extra_ms;
    return app.message_end;
}

int show_message(const char *text, int extra_ms)
{
    return set_message(text, extra_ms, false);
}

int show_notice(const char *text, int extra_ms)
{
    return set_message(text, extra_ms, true);
}

int show_message_ex(const char *text, int extra_ms)
{
    return show_message(text, extra_ms);
}

int show_message_2(const char *format, int extra_ms, int a, int b)
{
    char text[ZORBEL_MESSAGE_SIZE];
    snprintf(text, sizeof text, format, a, b);
    return show_message(text, extra_ms);
}

int show_message_2_ex(const char *format, int extra_ms, int a, int b)
{
    return show_message_2(format, extra_ms, a, b);
}

int show_notice_2(const char *format, int extra_ms, int a, int b)
{
    char text[ZORBEL_MESSAGE_SIZE];
    snprintf(text, sizeof text, format, a, b);
    return show_notice(text, extra_ms);
}

void show_message_hover(const char *format, int a, int b)
{
    if (vemo_get_time() + HOVER_MARGIN_MS < app.message_end)
        return;
    snprintf(app.hover_text, sizeof app.hover_text, format, a, b);
}

void zorbel_show_message_plain(const char *text, int extra_ms)
{
    show_message(text, extra_ms);
}

int status_message_slide(int now)
{
    if (app.message_start == 0)
        return 0;
    if (now - app.message_start < SLIDE_MS)
        return (app.message_start - now + SLIDE_MS) / SLIDE_STEP_MS;
    if (app.message_end - now < SLIDE_MS)
        return (now - app.message_end + SLIDE_MS) / SLIDE_STEP_MS;
    return 0;
}

static void draw_text(vemo_bitmap *b, const char *text, int x, int y, int colour)
{
    vemo_draw_text_ex(b, text, pstate->font_pod, x, y, VEMO_TEXT_ONE_COLOUR, colour);
}

static void draw_gui_sprite(vemo_bitmap *b, int item, int x, int y, int w, int h)
{
    auto *pic = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, item, VEMO_ITEM_BITMAP);
    if (pic)
        vemo_draw_sprite(pic, b, 0, 0, x, y, w, h);
}

// The devkit notices sit in a box with a picture of the device beside it.
static void draw_devkit_notice(vemo_bitmap *b, int s, int fill_x1, int item, int pic_x, int pic_w)
{
    vemo_rect(b, 0, 119 + s, 101, 127 + s, 0);
    vemo_rectfill(b, 1, 120 + s, fill_x1, 126 + s, 6);
    draw_text(b, app.message, 16, 121 + s, 1);
    draw_gui_sprite(b, item, pic_x, 2 * s + 112, pic_w, 15);
}

void draw_status_message(vemo_bitmap *b, int now)
{
    // The bar belongs to the first display: its fill reaches one column past
    // the screen, and while it slides it hangs below it; on a back page of
    // several displays that would be the second display's first column or
    // the top of the second row.
    int x0 = b->clip_x0, y0 = b->clip_y0, x1 = b->clip_x1, y1 = b->clip_y1;
    vemo_set_clip(b, 0, 0, ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT);
    if (now < app.message_end) {
        int s = status_message_slide(now);
        if (strcmp(app.message, DEVKIT_MOUSE) == 0)
            draw_devkit_notice(b, s, 100, GUI_MOUSE_PIC, 2, 15);
        else if (strcmp(app.message, DEVKIT_KEYBOARD) == 0)
            draw_devkit_notice(b, s, ZORBEL_SCREEN_WIDTH - 1, GUI_KEYBOARD_PIC, 109, 17);
        else {
            vemo_rectfill(b, 0, 121 + s, ZORBEL_SCREEN_WIDTH, 127 + s, 8);
            draw_text(b, app.message, 1, 122 + s, app.message_colour);
        }
    } else if (app.hover_text[0]) {
        vemo_rectfill(b, 0, 121, ZORBEL_SCREEN_WIDTH, 127, 8);
        draw_text(b, app.hover_text, 1, 122, 2);
    }
    vemo_set_clip(b, x0, y0, x1, y1);
}

int visual_strlen(const char *text)
{
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        n += *p >= 128 ? 2 : 1;
    return n;
}
