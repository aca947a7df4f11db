/*
 * The cart browser's screen logic: eight lists (local folder, favourites, forum pages and search)
 * are set up once in browse_init, and each entry to the browser refills the local list from the
 * working folder. Button presses go through browse_controls and key codes through browse_keypress.
 * Both route to one mode at a time, in this order: exit menu, running download, search text entry,
 * cart menu, plain list navigation. Chosen items end in action_current_browse_item, which enters
 * folders, starts or downloads carts, fetches list pages or opens search text entry. The cart menu
 * state lives in the cart_menu globals, which generate_cart_menu rebuilds and draw_cart_menu
 * reads.
 */
#include "zorbel_browser.h"

#include <cstdio>
#include <cstring>

#include "vemo_bitmap.h"
#include "vemo_config.h"
#include "vemo_fixed.h"
#include "vemo_image.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_scancodes.h"
#include "vemo_sprite.h"
#include "vemo_stable.h"
#include "vemo_state.h"
#include "vemo_text.h"
#include "vemo_video.h"
#include "zorbel_app.h"
#include "zorbel_browse_list.h"
#include "zorbel_buttons.h"
#include "zorbel_console.h"
#include "zorbel_draw.h"
#include "zorbel_forum.h"
#include "zorbel_keys.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_message.h"
#include "zorbel_working_cart.h"

int32_t browse_exit_menu;
int32_t browse_exit_menu_item;
int32_t cart_menu;
cart_menu_row cart_menu_item[CART_MENU_ROWS];
int32_t cart_menu_items;
int32_t cart_menu_index;
int32_t selected_t;
int32_t cart_launch_t;
int32_t expand_cats;
int32_t glow_t;
// Has WHEEL_SIZE characters, blank first; spin_letter_wheel indexes it modulo that size.
const char zorbel_letter_wheel[] = " abcdefghijklmnopqrstuvwxyz0123456789";

// Must equal the length of zorbel_letter_wheel (1 blank + 26 letters + 10 digits).
#define WHEEL_SIZE 37
// Moving right from the end of the search text adds a blank while the text
// is shorter than this.
#define WHEEL_TEXT_MAX 21

// Index of the "search" row of list_setup.
#define SEARCH_LIST 7

// A label picture in the forum cache holds one label, never more.
#define LABEL_PICTURE_SIZE 128

// Button ids handed to button_pressed.
enum {
    BTN_LEFT = 0,
    BTN_RIGHT = 1,
    BTN_UP = 2,
    BTN_DOWN = 3,
    BTN_O = 4,
    BTN_X = 5,
    BTN_PAUSE = 6,
};

// Cart menu actions; ACT_OPTIONS and ACT_SETTINGS are also passed unchanged to generate_cart_menu
// as the menu to open.
enum {
    ACT_RUN = 1,
    ACT_FAVOURITE = 3,
    ACT_OPTIONS = 4,
    ACT_SETTINGS = 5,
    ACT_BACK = 6,
    ACT_EDIT = 16,
    ACT_REDOWNLOAD = 17,
    ACT_OPEN_THREAD = 18,
    ACT_BY_AUTHOR = 19,
    ACT_SIMILAR = 20,
    ACT_THREAD_SEARCH = 21,
    ACT_VOLUME = 32,
    ACT_FULLSCREEN = 33,
    ACT_SHUTDOWN = 34,
};

// Row order is the list index: 0 is the local folder list, 1 is BROWSE_FAVOURITES and 7 is
// SEARCH_LIST; rows 2 to 7 get a cached page at init.
static const struct {
    const char *name, *title, *query;
} list_setup[8] = {
    {"local", "local", ""},
    {"fav", "favourites", "cat=7&orderby=favourites&uid=1"},
    {"new", "new", "cat=7&sub=2"},
    {"top", "featured", "cat=7&sub=2&orderby=rating"},
    {"wip", "work in progress", "cat=7&sub=3"},
    {"collab", "collaboration", "cat=7&sub=4"},
    {"jam", "jam", "cat=7&sub=8"},
    {"search", "search", ""},
};

static browse_item_list *current_list()
{
    // The mask keeps any list_index inside the array, e.g. 17 selects list 1.
    return &browse_list[list_index & (BROWSE_LISTS - 1)];
}

static browse_item *current_item()
{
    browse_item_list *list = current_list();
    return get_browse_item(list, list->cursor);
}

void reset_browse_animation()
{
    selected_t = vemo_get_time();
}

void browse_init()
{
    // Runs once; browse_lists stays nonzero after the first call.
    if (browse_lists)
        return;
    if (running_item.label)
        vemo_destroy_bitmap(running_item.label);
    // The running item's label is destroyed before the wipe, so no bitmap is left without an
    // owner.
    memset(&running_item, 0, sizeof running_item);
    vemo_debug("browse_init\n");
    for (int i = 0; i < 8; i++)
        setup_browse_list(&browse_list[i], list_setup[i].name, list_setup[i].title,
                          list_setup[i].query,
                          app.kiosk ? BROWSE_ICON_KIOSK : BROWSE_ICON_LIST + i);
    browse_lists = 8;
    reload_favourites();
    // Local (0) is filled on browse_enter and favourites (1) by reload_favourites; the rest start
    // from their cached page "bbs/<name>.pip.png" in the per-user folder.
    for (int i = 2; i < 8; i++) {
        char name[64], path[VEMO_PATH_SIZE];
        snprintf(name, sizeof name, "bbs/%s.pip.png", list_setup[i].name);
        vemo_prefix_with_appdata_path(name, path);
        populate_browse_list_from_png_file(&browse_list[i], path, 0);
    }
    // Done after the loading, so the search list's query is empty when init ends, whatever the
    // loading did.
    browse_list[SEARCH_LIST].query[0] = 0;
}

void browse_enter()
{
    browse_item_list *local = &browse_list[0];
    if (local->name) {
        clear_browse_list(local);
        // The local list is rebuilt on every entry, so files changed while away show up.
        populate_browse_list_from_directory(local, pstate->working_folder);
    }
    validate_current_list();
    // The favourites list is skipped; other lists get their favourite flags refreshed against the
    // current favourites.
    if (list_index != BROWSE_FAVOURITES)
        update_list_favourites(current_list());
    browse_exit_menu = 0;
    reset_browse_animation();
}

void browse_update() {}

void browse_draw() {}

int browse_entering_text()
{
    return current_list()->text_entry;
}

void browse_cancel_text_entry()
{
    browse_item_list *list = current_list();
    list->text_entry = 0;
    list->search_text[0] = 0;
    list->text_cursor = 0;
}

static void drop_queued_keys()
{
    while (vemo_keypressed())
        vemo_readkey();
}

static void leave_browser()
{
    pstate->ui_mode = 0;
    reset_runtime_state();
    cart_menu = CART_MENU_CLOSED;
}

void initiate_search()
{
    browse_item_list *list = current_list();
    char encoded[3 * BROWSE_SEARCH_MAX + 4];
    // Percent-encoding makes at most 3 bytes per character, so 22 characters need 66 bytes plus
    // the terminator. On failure text entry stays open and nothing is sent.
    if (percent_encode(list->search_text, encoded, sizeof encoded) != 0)
        return;
    snprintf(list->query, sizeof list->query, "cat=7&search=%s&max=32", encoded);
    // Offset 0 asks for the first page, replacing what the list shows.
    download_list(list->name, list->query, 0);
    list->text_entry = 0;
    block_buttons();
}

// Switches to the search list with a prepared search and starts it.
static void search_for(const char *format, const char *word)
{
    // list_index moves to the search list even when that list is not set up and nothing else
    // happens.
    list_index = SEARCH_LIST;
    browse_item_list *list = current_list();
    if (!list->name)
        return;
    // the search text keeps what fits of it
    char text[BROWSE_SEARCH_MAX + 160];
    // The format adds a prefix such as "by:" or "similar:". The word may be a full 128-byte field,
    // hence the larger buffer before the cut to the 24-byte search text.
    snprintf(text, sizeof text, format, word);
    browse_copy_text(list->search_text, text, sizeof list->search_text);
    cart_menu = CART_MENU_CLOSED;
    initiate_search();
}

static void add_menu_row(int action, const char *label)
{
    // Rows past CART_MENU_ROWS are dropped without notice.
    if (cart_menu_items >= CART_MENU_ROWS)
        return;
    cart_menu_item[cart_menu_items].action = action;
    snprintf(cart_menu_item[cart_menu_items].label, sizeof cart_menu_item[0].label, "%s", label);
    cart_menu_items++;
}

void generate_cart_menu(int menu)
{
    cart_menu = menu;
    cart_menu_items = 0;
    cart_menu_index = 0;
    const browse_item *item = current_item();
    if (menu == CART_MENU_MAIN) {
        add_menu_row(ACT_RUN, "run cart");
        add_menu_row(ACT_OPTIONS, "options");
        add_menu_row(ACT_FAVOURITE,
                     list_index == BROWSE_FAVOURITES ? "remove from favourites" : "favourite");
        // Only forum carts have a lid, so local carts get no author, similar or thread rows.
        if (item->lid[0]) {
            char label[64];
            // At most 40 shown bytes of the author are used, so "carts by @" plus the name fits
            // the 64-byte label.
            snprintf(label, sizeof label, "carts by @%.*s", vemo_shown_bytes(item->author, 40),
                     item->author);
            add_menu_row(ACT_BY_AUTHOR, label);
            add_menu_row(ACT_SIMILAR, "similar carts");
            add_menu_row(ACT_THREAD_SEARCH, "search bbs thread");
            add_menu_row(ACT_OPEN_THREAD, "open thread in browser");
        }
        add_menu_row(ACT_BACK, "[back]");
    } else if (menu == CART_MENU_OPTIONS) {
        add_menu_row(ACT_EDIT, "edit cart");
        add_menu_row(ACT_REDOWNLOAD, "re-download");
        add_menu_row(ACT_OPEN_THREAD, "open in browser");
        add_menu_row(ACT_BACK, "back");
    } else if (menu == CART_MENU_SETTINGS) {
        add_menu_row(ACT_VOLUME, "volume");
        add_menu_row(ACT_FULLSCREEN, "fullscreen");
        add_menu_row(ACT_SHUTDOWN, "shutdown zorbel");
        add_menu_row(ACT_BACK, "back");
    }
}

void cart_menu_pop()
{
    if (cart_menu == CART_MENU_MAIN)
        cart_menu = CART_MENU_CLOSED;
    else if (cart_menu != CART_MENU_CLOSED)
        generate_cart_menu(CART_MENU_MAIN);
}

void process_cart_menu_action(int action)
{
    const browse_item *item = current_item();
    char lid[BROWSE_TEXT_SIZE];
    // The lid is copied first, so the actions below get a stable string even when they change
    // lists.
    snprintf(lid, sizeof lid, "%s", item->lid);
    switch (action) {
    case ACT_RUN:
        cart_menu = CART_MENU_CLOSED;
        action_current_browse_item();
        break;
    case ACT_FAVOURITE:
        browse_toggle_favourite();
        // In the favourites list the menu closes after the toggle; elsewhere it is rebuilt and
        // reopened at its first row.
        if (list_index == BROWSE_FAVOURITES)
            cart_menu = CART_MENU_CLOSED;
        else
            generate_cart_menu(CART_MENU_MAIN);
        break;
    case ACT_OPTIONS:
    case ACT_SETTINGS:
        generate_cart_menu(action);
        break;
    case ACT_EDIT:
        leave_browser();
        break;
    case ACT_OPEN_THREAD:
        open_bbs_thread(lid);
        break;
    case ACT_BY_AUTHOR:
        search_for("by:%s", item->author);
        break;
    case ACT_SIMILAR:
        search_for("similar:%s", lid);
        break;
    case ACT_THREAD_SEARCH:
        search_for("thread:%s", lid);
        break;
    case ACT_BACK:
        cart_menu_pop();
        break;
    case ACT_VOLUME:
        zorbel_switch_sound();
        break;
    case ACT_FULLSCREEN:
        vemo_toggle_fullscreen();
        break;
    case ACT_SHUTDOWN:
        vemo_quit = 1;
        break;
    default:
        break;
    }
}

static const char *menu_row_label(const cart_menu_row *row)
{
    // These two rows show the live setting instead of their stored label.
    if (row->action == ACT_VOLUME)
        return cconfig.sound_volume ? "sound:on" : "sound:off";
    if (row->action == ACT_FULLSCREEN)
        return vemo_get_windowed() ? "fullscreen:off" : "fullscreen:on";
    return row->label;
}

void draw_cart_menu(vemo_bitmap *bitmap)
{
    if (!bitmap || cart_menu == CART_MENU_CLOSED)
        return;
    int x0 = bitmap->clip_x0, y0 = bitmap->clip_y0, x1 = bitmap->clip_x1, y1 = bitmap->clip_y1;
    // The clip is cut down to the menu band and restored at the end, so rows scrolled past the
    // band are not drawn.
    vemo_set_clip(bitmap, x0, CART_MENU_TOP > y0 ? CART_MENU_TOP : y0, x1,
                  CART_MENU_BOTTOM < y1 ? CART_MENU_BOTTOM : y1);
    auto *pointer =
        (vemo_bitmap *)cpod_get_item(pstate->gui_pod, CART_MENU_POINTER, VEMO_ITEM_BITMAP);
    for (int i = 0; i < cart_menu_items && i < CART_MENU_ROWS; i++) {
        // The selected row is always drawn two rows below CART_MENU_TOP and the others shift
        // around it. With index 3, row 0 lands at TOP - ROW_H and is clipped.
        int y = CART_MENU_TOP + CART_MENU_ROW_H * (i - cart_menu_index + 2);
        int selected = i == cart_menu_index;
        vemo_draw_text_ex(bitmap, menu_row_label(&cart_menu_item[i]), pstate->font_pod,
                          selected ? 25 : 24, y + 1, VEMO_TEXT_ONE_COLOUR, 7);
        if (selected && pointer)
            vemo_draw_sprite(pointer, bitmap, 0, 0, 14, y, pointer->w, pointer->h);
    }
    vemo_set_clip(bitmap, x0, y0, x1, y1);
}

static void enter_folder(const browse_item *item)
{
    char joined[VEMO_PATH_SIZE * 2 + BROWSE_TEXT_SIZE], resolved[VEMO_PATH_SIZE * 2];
    const char *name = strrchr(item->file_name, '/');
    // The last path part of file_name is used, or the whole name when it ends in '/' or has none.
    // The ".." entry joins ".." instead.
    name = (name && name[1]) ? name + 1 : item->file_name;
    snprintf(joined, sizeof joined, "%s%s%s", pstate->root_path, pstate->working_folder,
             strcmp(item->title, "..") == 0 ? ".." : name);
    vemo_resolve_filename(joined, resolved);
    size_t root = strlen(pstate->root_path);
    // Never above the root path.
    if (strncmp(resolved, pstate->root_path, root) != 0) {
        pstate->working_folder[0] = 0;
    } else {
        const char *rest = resolved + root;
        // A '/' is added unless the rest is empty or already ends in one. An overflowing result or
        // a bare "/" also resets to the root.
        int n = snprintf(pstate->working_folder, sizeof pstate->working_folder, "%s%s", rest,
                         rest[0] && rest[strlen(rest) - 1] != '/' ? "/" : "");
        if (n < 0 || n >= (int)sizeof pstate->working_folder ||
            strcmp(pstate->working_folder, "/") == 0)
            pstate->working_folder[0] = 0;
    }
    // The local list is always the one refilled, at its first row, whichever list is current.
    clear_browse_list(&browse_list[0]);
    browse_list[0].cursor = 0;
    populate_browse_list_from_directory(&browse_list[0], pstate->working_folder);
}

static void start_cart(const browse_item *item)
{
    if (running_item.label)
        vemo_destroy_bitmap(running_item.label);
    running_item = *item;
    // The struct copy would share the item's label bitmap, which stays with the list; the running
    // copy holds none.
    running_item.label = nullptr;
    if (item->lid[0]) {
        // A forum cart missing from the cache (or failing to load) is downloaded instead, and the
        // launch time is not set.
        if (load_working_cart(get_bbs_cart_filename(item->lid)) != 0) {
            download_bbs_cart(item->lid);
            return;
        }
        if (app.check_for_cart_updates) {
            // The nfo path uses the lid without its version. It is not requested again while the
            // current download already targets it.
            const char *nfo = get_bbs_cart_filename_nfo(strip_lid_version(item->lid));
            if (strcmp(app.download.target, nfo) != 0)
                download_cart_nfo(item->lid);
        }
        cart_launch_t = vemo_get_time();
        return;
    }
    char path[VEMO_PATH_SIZE * 2];
    // Local carts are found under root_path.
    snprintf(path, sizeof path, "%s%s", pstate->root_path, item->file_name);
    if (load_working_cart(path) != 0) {
        show_message("could not load", 1500);
        return;
    }
    cart_launch_t = vemo_get_time();
}

void action_current_browse_item()
{
    browse_item_list *list = current_list();
    // The item is copied by value because enter_folder clears and refills list 0, where the item
    // may sit.
    browse_item item = *current_item();
    switch (item.type) {
    case BROWSE_ITEM_FOLDER:
        enter_folder(&item);
        break;
    case BROWSE_ITEM_CART:
        start_cart(&item);
        break;
    case BROWSE_ITEM_UPDATE:
        download_list(list->name, list->query, 0);
        break;
    case BROWSE_ITEM_LOAD_MORE:
        // Asks for the next page from count - 2, e.g. 32 for a list of 34 items.
        download_list(list->name, list->query, list->count - 2);
        break;
    case BROWSE_ITEM_SEARCH:
        list->text_entry = 1;
        list->search_text[0] = 0;
        list->text_cursor = 0;
        // Keys already queued are dropped so they don't land in the new search text.
        drop_queued_keys();
        break;
    default:
        break;
    }
}

void spin_letter_wheel(int delta)
{
    browse_item_list *list = current_list();
    int at = list->text_cursor;
    // Only positions 0 to 21 can be spun; writing at 21 still leaves room for the terminator in
    // the 24-byte text.
    if (at < 0 || at > BROWSE_SEARCH_MAX - 1)
        return;
    char c = list->search_text[at];
    if (!c || c == ' ') {
        // An empty or blank slot starts at 'a' when moving down (delta < 1) and at '9' when moving
        // up.
        c = delta < 1 ? 'a' : '9';
    } else {
        const char *p = strchr(zorbel_letter_wheel, c);
        int place = p ? (int)(p - zorbel_letter_wheel) : 0;
        // delta 1 steps back one place, wrapping: 'b' (2) becomes 'a' (1), and 'a' (1) becomes the
        // blank (0).
        place = ((place - delta) % WHEEL_SIZE + WHEEL_SIZE) % WHEEL_SIZE;
        c = zorbel_letter_wheel[place];
    }
    // When spinning at the terminator, the next byte is zeroed first so the text stays ended after
    // the new character.
    if (!list->search_text[at])
        list->search_text[at + 1] = 0;
    list->search_text[at] = c;
}

void move_search_cursor(int delta)
{
    browse_item_list *list = current_list();
    int length = (int)strlen(list->search_text);
    // Moving right at the end adds a blank to spin, while the text is under 21 characters. For
    // "ab" with cursor 2 this gives "ab " with cursor 3.
    if (delta > 0 && list->text_cursor >= length && length < WHEEL_TEXT_MAX) {
        list->search_text[length] = ' ';
        list->search_text[length + 1] = 0;
        length++;
    }
    list->text_cursor += delta;
    if (list->text_cursor > length)
        list->text_cursor = length;
    if (list->text_cursor < 0)
        list->text_cursor = 0;
}

static int smaller(int a, int b)
{
    return a < b ? a : b;
}

void update_list_y(int index)
{
    browse_item_list *list = &browse_list[index & (BROWSE_LISTS - 1)];
    // The target row is the larger of min(cursor, search_page[0]) and min(cursor - 2, count +
    // search_page[1] - 6).
    int a = smaller(list->cursor, list->search_page[0]);
    int b = smaller(list->cursor - 2, list->count + list->search_page[1] - 6);
    int target = a > b ? a : b;
    // The goal is 7 units per row plus a half, in the 16.16 fixed point of scroll_y.
    int64_t goal = (int64_t)7 * target * VEMO_FIX_ONE + VEMO_FIX_HALF;
    // Each call moves one eighth of the way to the goal, then at least 0x1000 (1/16) more, never
    // past it. From 0 with target 4, the goal is 28.5 and y becomes about 3.56 plus 1/16.
    int64_t y = (7 * list->scroll_y + goal) / 8;
    if (y < goal)
        y = (y + 0x1000 > goal) ? goal : y + 0x1000;
    else if (y > goal)
        y = (y - 0x1000 < goal) ? goal : y - 0x1000;
    list->scroll_y = y;
}

void print_browse_exit_message()
{
    pstate->draw_state.cursor_x = 0;
    pstate->draw_state.cursor_y = 0;
    if (pstate->draw_target) {
        vemo_reset_clip(pstate->draw_target);
        vemo_clear_bitmap(pstate->draw_target);
    }
    zorbel_print_col("::::::  zorbel console  ::::::", ZORBEL_PRINT_DETAIL);
    zorbel_print_col("", ZORBEL_PRINT_DETAIL);
    zorbel_print_col("type browse to return to browse", ZORBEL_PRINT_NOTE);
    zorbel_print_col("type help for help", ZORBEL_PRINT_NOTE);
    zorbel_print_col("", ZORBEL_PRINT_NOTE);
}

vemo_bitmap *create_label_from_cart_lid(const char *lid)
{
    // The cached cart file is tried first, then the label picture stored apart from it.
    vemo_bitmap *label = create_label_from_file(get_bbs_cart_filename(lid));
    if (label)
        return label;
    char path[VEMO_PATH_SIZE];
    get_bbs_label_filename(lid, path);
    if (!path[0])
        return nullptr;
    // The picture is loaded within 128x128 and then converted to an 8-bit bitmap with the current
    // palette.
    vemo_bitmap *picture = vemo_load_png_within(path, LABEL_PICTURE_SIZE, LABEL_PICTURE_SIZE);
    if (!picture)
        return nullptr;
    label = vemo_create_bitmap(picture->w, picture->h, 8);
    if (label && vemo_palette)
        zorbel_convert_bitmap(picture, label, vemo_palette);
    vemo_destroy_bitmap(picture);
    return label;
}

void browse_update_cartridge_to_newer_version()
{
    browse_item_list *list = current_list();
    if (!list->name || list->cursor < 0 || list->cursor >= list->count)
        return;
    // The file at app.download.target is read as the item's new info, replacing the item's fields
    // in place.
    vemo_stable *info = vemo_load_stable_config(app.download.target);
    if (!info)
        return;
    browse_item *item = &list->items[list->cursor];
    set_item_from_nfo(item, info);
    vemo_destroy_stable(info);
    // In the favourites list the change is written to favourites.txt.
    if (list_index == BROWSE_FAVOURITES)
        save_browse_favourites();
    pstate->mode = ZORBEL_MODE_STOPPED;
    // The machine is stopped, then the updated item is actioned again, starting its new version.
    action_current_browse_item();
}

// ---- buttons and keys -----------------------------------------------------

static int pressed(int button)
{
    return button_pressed(button, 0);
}

static void exit_menu_controls()
{
    if (pressed(BTN_UP))
        browse_exit_menu_item = (browse_exit_menu_item + 2) % 3;
    if (pressed(BTN_DOWN))
        browse_exit_menu_item = (browse_exit_menu_item + 1) % 3;
    if (!(pressed(BTN_O) || pressed(BTN_X) || pressed(BTN_PAUSE)))
        return;
    // Row 0 quits and row 1 leaves for the console with its banner; row 2 and both others close
    // the exit menu.
    if (browse_exit_menu_item == 0) {
        vemo_quit = 1;
    } else if (browse_exit_menu_item == 1) {
        print_browse_exit_message();
        pstate->ui_mode = 0;
        drop_queued_keys();
    }
    browse_exit_menu = 0;
}

static void text_entry_controls(browse_item_list *list)
{
    if (pressed(BTN_PAUSE)) {
        browse_cancel_text_entry();
        show_message("cancelled", 1000);
        return;
    }
    if (pressed(BTN_O) || pressed(BTN_X)) {
        initiate_search();
        return;
    }
    if (pressed(BTN_UP) || pressed(BTN_DOWN)) {
        list->text_entry = 3;
        // UP spins with delta 1, DOWN with -1; either switches text entry to letter wheel mode
        // (3).
        spin_letter_wheel(pressed(BTN_UP) ? 1 : -1);
    }
    if (pressed(BTN_LEFT))
        move_search_cursor(-1);
    if (pressed(BTN_RIGHT))
        move_search_cursor(1);
}

static void cart_menu_controls()
{
    if (cart_menu_items > 0) {
        if (pressed(BTN_UP))
            cart_menu_index = (cart_menu_index + cart_menu_items - 1) % cart_menu_items;
        if (pressed(BTN_DOWN))
            cart_menu_index = (cart_menu_index + 1) % cart_menu_items;
    }
    // Left or right closes the cart menu without an action.
    if (pressed(BTN_LEFT) || pressed(BTN_RIGHT)) {
        cart_menu = CART_MENU_CLOSED;
        return;
    }
    if ((pressed(BTN_O) || pressed(BTN_X) || pressed(BTN_PAUSE)) && cart_menu_items > 0)
        process_cart_menu_action(cart_menu_item[cart_menu_index].action);
}

void browse_controls()
{
    browse_item_list *list = current_list();
    if (browse_exit_menu) {
        exit_menu_controls();
        return;
    }
    // While a download runs, only PAUSE does anything, and it cancels the download.
    if (app.download.state.load() == DOWNLOAD_RUNNING) {
        if (pressed(BTN_PAUSE))
            cancel_download("download cancelled");
        return;
    }
    if (list->text_entry) {
        text_entry_controls(list);
        return;
    }
    if (cart_menu) {
        cart_menu_controls();
        return;
    }
    int was = list->cursor;
    if (pressed(BTN_UP))
        list->cursor--;
    if (pressed(BTN_DOWN))
        list->cursor++;
    // Kiosk mode is pinned to the favourites list.
    if (app.kiosk) {
        list_index = BROWSE_FAVOURITES;
    } else if (browse_lists > 0 && (pressed(BTN_LEFT) || pressed(BTN_RIGHT))) {
        // Stepping by browse_lists - 1 modulo browse_lists goes back one list: with 8 lists, 0
        // goes to 7.
        int step = pressed(BTN_LEFT) ? browse_lists - 1 : 1;
        list_index = (list_index + step) % browse_lists;
        update_list_favourites(current_list());
    }
    list = current_list();
    validate_current_list();
    if (list->cursor != was)
        reset_browse_animation();
    const browse_item *item = current_item();
    // PAUSE on a cart opens the cart menu outside kiosk mode; in every other case O, X and PAUSE
    // action the item.
    if (pressed(BTN_PAUSE) && !app.kiosk && item->type == BROWSE_ITEM_CART) {
        generate_cart_menu(CART_MENU_MAIN);
        return;
    }
    if (pressed(BTN_O) || pressed(BTN_X) || pressed(BTN_PAUSE))
        action_current_browse_item();
}

static void text_entry_key(browse_item_list *list, int key)
{
    if (key == VEMO_SCANCODE_ESCAPE) {
        browse_cancel_text_entry();
        return;
    }
    if (key == VEMO_SCANCODE_RETURN) {
        initiate_search();
        return;
    }
    // UP or DOWN only switches to the letter wheel before any typing (state 1); later they fall
    // through.
    if ((key == VEMO_SCANCODE_UP || key == VEMO_SCANCODE_DOWN) && list->text_entry == 1) {
        list->text_entry = 3;
        return;
    }
    int length = (int)strlen(list->search_text);
    int at = list->text_cursor < 0 ? 0 : (list->text_cursor > length ? length : list->text_cursor);
    if ((key == VEMO_SCANCODE_BACKSPACE && at > 0) ||
        (key == VEMO_SCANCODE_DELETE && at < length)) {
        // Backspace removes the byte before the cursor and Delete the one at it. The move takes
        // the terminator along: "abc" with cursor 2 and backspace gives "ac", cursor 1.
        int from = key == VEMO_SCANCODE_BACKSPACE ? at - 1 : at;
        memmove(list->search_text + from, list->search_text + from + 1, (size_t)(length - from));
        list->text_cursor = from;
        return;
    }
    // Typed characters come from the key queue, not from key. Each is inserted at the cursor while
    // the text has under 22 characters; others are read and dropped.
    while (vemo_keypressed()) {
        int c = vemo_readkey();
        length = (int)strlen(list->search_text);
        if (!is_input_char(c) || c > 255 || length >= BROWSE_SEARCH_MAX)
            continue;
        memmove(list->search_text + at + 1, list->search_text + at, (size_t)(length - at + 1));
        list->search_text[at++] = (char)c;
        list->text_cursor = at;
        list->text_entry = 2;
    }
}

void browse_keypress(int key)
{
    browse_item_list *list = current_list();
    if (list->text_entry) {
        text_entry_key(list, key);
        return;
    }
    if (key == VEMO_SCANCODE_ESCAPE) {
        // Escape cancels a download first, then toggles the kiosk exit menu, then closes the cart
        // menu, and otherwise leaves the browser.
        if (app.download.state.load() == DOWNLOAD_RUNNING)
            cancel_download("download cancelled");
        else if (app.kiosk)
            browse_exit_menu = !browse_exit_menu;
        else if (cart_menu)
            cart_menu = CART_MENU_CLOSED;
        else
            leave_browser();
        return;
    }
    // F toggles the favourite only outside the favourites list and only when F has no other
    // binding.
    if (key == VEMO_SCANCODE_F && list_index != BROWSE_FAVOURITES &&
        !is_key_bound(VEMO_SCANCODE_F)) {
        browse_toggle_favourite();
        return;
    }
    // In the favourites list, Backspace or Delete removes the item at the cursor and writes the
    // file at once.
    if ((key == VEMO_SCANCODE_BACKSPACE || key == VEMO_SCANCODE_DELETE) &&
        list_index == BROWSE_FAVOURITES) {
        remove_browse_item(list, list->cursor);
        validate_current_list();
        save_browse_favourites();
        return;
    }
    int last = list->count > 0 ? list->count - 1 : 0;
    // Bound keys are left to their binding and do not move the cursor.
    if (is_key_bound(key))
        return;
    if (key == VEMO_SCANCODE_PAGEUP)
        list->cursor -= 6;
    else if (key == VEMO_SCANCODE_PAGEDOWN)
        list->cursor += 6;
    else if (key == VEMO_SCANCODE_HOME)
        list->cursor = 0;
    else if (key == VEMO_SCANCODE_END)
        list->cursor = last;
    // Page keys move by 6 rows without limits here; End goes to the last item, or 0 when the list
    // is empty.
    validate_current_list();
}
