/*
 * Runs the screen that rebinds the 13 keyboard buttons, one key per frame step, while the machine
 * is stopped. keyconfig_init must come first: it saves the current bindings as a backup and resets
 * key_index and ready. keyconfig_update then fills zorbel_chosen_keys slot by slot and copies them
 * to app.button_keys only when all slots are set. keyconfig_keypress and keyconfig_close put the
 * backup back when capture is unfinished. The covered buffer keeps display page 0's picture so
 * that closing the screen can restore it.
 */
#include "zorbel_keyconfig.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_pod.h"
#include "vemo_scancodes.h"
#include "vemo_sprite.h"
#include "vemo_text.h"
#include "zorbel_app.h"
#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_shell_hooks.h"

#define LIST_Y     44
#define ROW_H      6
#define LAST_ROW_Y 120

int key_index;
int ready;
int32_t zorbel_chosen_keys[ZORBEL_BUTTON_KEYS];

// The screen is drawn over display page 0 itself, which keeps its last
// picture: what it covered is kept here and put back when it closes.
static uint8_t covered[ZORBEL_SCREEN_HEIGHT][ZORBEL_SCREEN_WIDTH];
// Stays true while covered holds page 0's own picture, so later draws never save the screen itself
// over that picture.
static bool covering;

// Glyphs 142 and 151 are the O and X buttons.
const char *const button_name[ZORBEL_KEYCONFIG_SLOTS] = {
    "p1 left    ",   "p1 right   ",   "p1 up      ", "p1 down    ", "p1 \x8e      ",
    "p1 \x97      ", "p2 left    ",   "p2 right   ", "p2 up      ", "p2 down    ",
    "p2 \x8e      ", "p2 \x97      ", "pause      "};

// A slot whose key is 0 is listed with these names.
const char *const default_key_name[ZORBEL_KEYCONFIG_SLOTS] = {
    "left", "right", "up", "down", "z / c / n", "x / v / m", "s",
    "f",    "e",     "d",  "tab",  "q",         "p / enter"};

static void restore_backup()
{
    memcpy(app.button_keys, app.button_keys_backup, sizeof app.button_keys);
    memcpy(zorbel_chosen_keys, app.button_keys_backup, sizeof zorbel_chosen_keys);
}

void keyconfig_init()
{
    covering = false;
    // The backup is what both Escape and an unfinished close return to.
    memcpy(app.button_keys_backup, app.button_keys, sizeof app.button_keys);
    memcpy(zorbel_chosen_keys, app.button_keys, sizeof zorbel_chosen_keys);
    key_index = 0;
    ready = 0;
}

// The lowest scancode held, or -1.
static int held_key()
{
    // When several keys are held, scan order makes the lowest scancode win.
    for (int k = 0; k < VEMO_NUM_SCANCODES; k++)
        if (vemokey[k])
            return k;
    return -1;
}

void keyconfig_update()
{
    if (!ready) {
        // A capture waits until every key is released. A key held down from the previous slot is
        // therefore never taken twice: holding Z for slot 0 keeps ready at 0 until Z is let go.
        ready = held_key() < 0 && key_index < ZORBEL_KEYCONFIG_SLOTS;
        return;
    }
    if (key_index >= ZORBEL_KEYCONFIG_SLOTS)
        return;
    int k = held_key();
    // Escape cancels the screen: it is never a binding.
    if (k < 0 || vemokey[VEMO_SCANCODE_ESCAPE])
        return;
    // Delete or Backspace stores 0, which the list shows as the slot's default keys.
    zorbel_chosen_keys[key_index] =
        k == VEMO_SCANCODE_DELETE || k == VEMO_SCANCODE_BACKSPACE ? 0 : k;
    key_index++;
    ready = 0;
    if (key_index < ZORBEL_KEYCONFIG_SLOTS)
        return;
    // Only a complete set replaces the bindings, so that quitting halfway
    // never leaves some buttons on keys the user did not finish choosing.
    memcpy(app.button_keys, zorbel_chosen_keys, sizeof app.button_keys);
    // Drops the typed keys queued during capture so they are not read later.
    vemokey_buffer_pos = 0;
}

// page 0's rows to covered (keep) or back from it
static void copy_covered(vemo_bitmap *page, bool keep)
{
    // Only 8-bit pages are copied, clipped to the screen size so they fit in covered.
    if (!page || page->bpp != 8)
        return;
    int w = page->w < ZORBEL_SCREEN_WIDTH ? page->w : ZORBEL_SCREEN_WIDTH;
    int h = page->h < ZORBEL_SCREEN_HEIGHT ? page->h : ZORBEL_SCREEN_HEIGHT;
    for (int y = 0; y < h; y++) {
        if (keep)
            memcpy(covered[y], page->rows[y], (size_t)w);
        else
            memcpy(page->rows[y], covered[y], (size_t)w);
    }
}

static void uncover()
{
    if (covering)
        copy_covered(pstate->display_pages[0], false);
    covering = false;
}

void keyconfig_close()
{
    // A finished capture keeps the new bindings; an unfinished one gets the backup.
    if (key_index < ZORBEL_KEYCONFIG_SLOTS)
        restore_backup();
}

void keyconfig_keypress(int key)
{
    zorbel_machine *m = pstate;
    // While capturing, only Escape is handled here; every other key is taken by keyconfig_update.
    if (key_index < ZORBEL_KEYCONFIG_SLOTS) {
        if (key != VEMO_SCANCODE_ESCAPE)
            return;
        restore_backup();
        uncover();
        m->ui_mode = 0;
        return;
    }
    uncover();
    m->ui_mode = 0;
    // After a finished configuration, the print cursor moves to row 120.
    m->draw_state.cursor_y = LAST_ROW_Y;
}

static void text(vemo_bitmap *dst, const char *s, int x, int y, int colour)
{
    vemo_draw_text_ex(dst, s, pstate->font_pod, x, y, VEMO_TEXT_ONE_COLOUR, colour);
}

static int picture_item()
{
    // Slot 12, pause, has its own picture, index 13 shows the done picture, and the other slots
    // cycle six pictures. Slot 7 shows 169+1=170, the same picture as slot 1.
    if (key_index == ZORBEL_KEYCONFIG_SLOTS - 1)
        return ZORBEL_GUI_KEYCONFIG_PAUSE;
    if (key_index >= ZORBEL_KEYCONFIG_SLOTS)
        return ZORBEL_GUI_KEYCONFIG_DONE;
    return ZORBEL_GUI_KEYCONFIG_PICTURE + key_index % 6;
}

void keyconfig_draw(vemo_bitmap *dst)
{
    vemo_rectfill(dst, 0, 0, dst->w - 1, dst->h - 1, 1);
    vemo_rectfill(dst, 4, 41, 123, 124, 6);
    vemo_rectfill(dst, 0, 0, ZORBEL_SCREEN_WIDTH - 1, 6, 7);
    text(dst, "player key config", 6, 1, 12);
    auto *pic = (vemo_bitmap *)cpod_get_item(pstate->gui_pod, picture_item(), VEMO_ITEM_BITMAP);
    if (pic)
        vemo_draw_sprite(pic, dst, 0, 0, 6, 8, pic->w, pic->h);

    if (key_index < ZORBEL_KEYCONFIG_SLOTS) {
        text(dst, "press key for:", 60, 12, 6);
        text(dst, button_name[key_index], 60, 19, 7);
        text(dst, "del for default", 60, 26, 13);
        text(dst, "esc to cancel", 60, 33, 13);
    } else {
        text(dst, "saved config.", 60, 12, 11);
        text(dst, "press escape", 60, 22, 12);
        text(dst, "to continue", 60, 29, 12);
    }

    for (int i = 0; i < ZORBEL_KEYCONFIG_SLOTS; i++) {
        int y = LIST_Y + ROW_H * i;
        // Rows already chosen show the new keys; the others show the bindings currently in use.
        int k = i < key_index ? zorbel_chosen_keys[i] : app.button_keys[i];
        const char *key = default_key_name[i];
        if (k)
            key = vemo_get_key_name(k < 0 ? 0 : k > 255 ? 255 : k);
        char line[96];
        snprintf(line, sizeof line, "%s : %s", button_name[i], key);
        // Only ASCII bytes are lowercased, so the button glyphs 142 and 151 stay as they are.
        for (char *c = line; *c; c++)
            if ((unsigned char)*c < 128)
                *c = (char)tolower((unsigned char)*c);
        int colour = 5;
        if (i == key_index) {
            vemo_rectfill(dst, 7, y - 1, 120, y + 5, 14);
            colour = 1;
        }
        text(dst, line, 10, y, colour);
    }
}

void keyconfig_draw_on_screen()
{
    vemo_bitmap *page = pstate->display_pages[0];
    if (!page)
        return;
    // Page 0 is saved only on the first draw of a session.
    if (!covering)
        copy_covered(page, true);
    covering = true;
    keyconfig_draw(page);
}
