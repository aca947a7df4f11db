/*
 * Builds the picture for each host frame on the host back page, which is cleared first. The
 * machine's screen goes down first, and then the overlays are drawn over it in a fixed order. The
 * stopped-mode screens are drawn into display page 0 before compose_screen runs, so the composed
 * screen carries them. compose_screen decides whether the composed screen is refreshed or keeps
 * its last picture. The spinner's item choice is public, so other code can ask which spinner
 * picture shows.
 */
#include "zorbel_frame.h"

#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_pod.h"
#include "vemo_sprite.h"
#include "vemo_text.h"
#include "vemo_video.h"
#include "zorbel_app.h"
#include "zorbel_app_refs.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_machine.h"
#include "zorbel_main.h"
#include "zorbel_memmap.h"
#include "zorbel_memory.h"
#include "zorbel_message.h"
#include "zorbel_run.h"
#include "zorbel_screen.h"
#include "zorbel_shell_hooks.h"
#include "zorbel_update.h"

#define SPINNER_SIZE    12
#define SPINNER_RELOADS 27
#define CONSOLE_LINE    6

static void stopped_bar(vemo_bitmap *page)
{
    // The bar fills rows 121 to the bottom of display page 0, with a one-pixel line at row 120
    // above it and the text starting at row 122.
    vemo_rectfill(page, 0, 121, ZORBEL_SCREEN_WIDTH - 1, ZORBEL_SCREEN_HEIGHT - 1, 6);
    vemo_hline(page, 0, ZORBEL_SCREEN_WIDTH - 1, 120, 0);
    vemo_draw_text_ex(page, " stopped. press button to exit", pstate->font_pod, 1, 122,
                      VEMO_TEXT_ONE_COLOUR, 1);
}

static void compose_screen()
{
    zorbel_machine *m = pstate;
    // While a forum cart downloads and no cart runs, page 0 is copied straight into the composed
    // screen instead of going through blit_zorbel_back_page_to_zorbel_screen.
    if (downloading_bbs_cart && !m->cart_runs && m->mode == ZORBEL_MODE_RUNNING)
        vemo_blit(m->display_pages[0], m->composed_screen, 0, 0, 0, 0, ZORBEL_SCREEN_WIDTH,
                  ZORBEL_SCREEN_HEIGHT);
    else if (m->load_indicator_frames == 0 &&
             (!m->holdframe || app.paused_menu_state != ZORBEL_MENU_CLOSED))
        blit_zorbel_back_page_to_zorbel_screen(0);
    // else the last picture stays: a held frame, or the one before a load
}

int zorbel_load_spinner_item()
{
    zorbel_machine *m = pstate;
    // The spinner shows while load indicator frames remain or after more than 27 reloads, and only
    // when a running machine has a cart running.
    if (!(m->load_indicator_frames > 0 || m->reload_count > SPINNER_RELOADS) ||
        m->mode != ZORBEL_MODE_RUNNING || !m->cart_runs)
        return 0;
    // The picture advances every second update frame. With a counter of 30, step is 15: the
    // download spinner shows item 229+15=244 and the load spinner shows 212+15%12=215.
    int step = m->update_frame_counter / 2;
    // Matching the message text keeps the download spinner up after a failed download as well.
    if (downloading_bbs_cart || strcmp(app.message, "download failed") == 0)
        return ZORBEL_GUI_DOWNLOAD_SPINNER + (step & 15);
    return ZORBEL_GUI_LOAD_SPINNER + step % 12;
}

static void load_spinner(vemo_bitmap *back)
{
    int item = zorbel_load_spinner_item();
    auto *pic =
        item ? (vemo_bitmap *)cpod_get_item(pstate->gui_pod, item, VEMO_ITEM_BITMAP) : nullptr;
    if (pic)
        vemo_draw_sprite(pic, back, 0, 0, 3, 3, SPINNER_SIZE, SPINNER_SIZE);
}

// Carts without an id may show display pages 1 to 3 in the other cells of a
// back page that holds more than one screen.
static void extra_display_pages(vemo_bitmap *back)
{
    zorbel_machine *m = pstate;
    if (!m->cart_id[0] && !app.forum_cart && m->cart_runs && !app.tv_frame &&
        (zorbel_peek(m, m->live_cart, ZORBEL_REG_MACHINE_FLAGS) & 15) == 1) {
        // For a back page twice the screen's width and height, columns is 2 and cells is 4. Pages
        // 1, 2 and 3 then land at cells (1,0), (0,1) and (1,1).
        int columns = back->w / ZORBEL_SCREEN_WIDTH,
            cells = columns * (back->h / ZORBEL_SCREEN_HEIGHT);
        for (int i = 1; i < ZORBEL_DISPLAY_PAGES && i < cells; i++) {
            // The composed screen is reused as scratch for each extra page, after page 0 has
            // already been copied to the back page.
            blit_zorbel_back_page_to_zorbel_screen(i);
            vemo_blit(m->composed_screen, back, 0, 0, (i % columns) * ZORBEL_SCREEN_WIDTH,
                      (i / columns) * ZORBEL_SCREEN_HEIGHT, ZORBEL_SCREEN_WIDTH,
                      ZORBEL_SCREEN_HEIGHT);
        }
        return;
    }
    // In every other case the extra pages are cleared each frame and drawing is sent back to
    // display 0.
    set_draw_display(0);
    int n = get_number_of_displays();
    for (int i = 1; i < n && i < ZORBEL_DISPLAY_PAGES; i++)
        if (m->display_pages[i])
            vemo_clear_bitmap(m->display_pages[i]);
}

void update_window_title() {}

void scroll_immediate_mode_screen()
{
    draw_state *d = &pstate->draw_state;
    int y = d->cursor_y;
    // past the last line, the console's line feed scrolls instead of moving
    d->cursor_y = ZORBEL_SCREEN_HEIGHT;
    cursor_cr();
    // The cursor ends one console line above where it was; y 60 becomes 54.
    d->cursor_y = y - CONSOLE_LINE;
}

int vemo_main_draw()
{
    zorbel_machine *m = pstate;
    vemo_bitmap *back = vemo_back_page;
    app.hover_text[0] = 0;
    int start = vemo_get_time();
    // the previous picture stays until the action has been carried out
    if (m->pending_action || !back)
        return 0;
    vemo_clear_bitmap(back);

    vemo_bitmap *page = m->display_pages[0];
    // Drawn into page 0 before compose_screen runs, so the composed screen includes it.
    if (m->mode == ZORBEL_MODE_STOPPED && page) {
        if (m->ui_mode == 1) {
            zorbel_shell_hook.keyconfig_draw();
        } else if (m->ui_mode == 2) {
            zorbel_shell_browser_hook.browse_draw();
        } else if (m->ui_mode == 0) {
            stopped_bar(page);
        }
    }

    compose_screen();
    vemo_blit(m->composed_screen, back, 0, 0, 0, 0, ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT);
    if (app.paused_menu_state != ZORBEL_MENU_CLOSED)
        zorbel_shell_hook.draw_paused_menu(back);
    load_spinner(back);
    // The video frame gets the screen, the pause menu and the spinner, but none of the overlays
    // drawn after this.
    if (app.video_frame)
        vemo_blit(back, app.video_frame, 0, 0, 0, 0, ZORBEL_SCREEN_WIDTH, ZORBEL_SCREEN_HEIGHT);

    int now = vemo_get_time();
    draw_status_message(back, now);
    // draw_time covers the frame up to the status message; the overlays that follow are not
    // counted.
    zorbel_run_state.draw_time = now - start;

    if (now < app.extpal_glitch_end)
        draw_extpal_glitch(back);
    if (app.tv_frame)
        draw_tv_frame(back);
    extra_display_pages(back);
    if (app.resource_overlay)
        draw_resource_data(back);
    if (app.paused_menu_state == ZORBEL_MENU_CLOSED)
        draw_cpu_spinner(back);
    return 0;
}
