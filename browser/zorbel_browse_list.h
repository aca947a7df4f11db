#ifndef ZORBEL_BROWSE_LIST_H
#define ZORBEL_BROWSE_LIST_H

// The cart lists of the browser: local carts, the user's favourites (kept in
// favourites.txt in the per-user folder) and pages of forum carts; the rules
// that clean and match their items, the cache paths of forum carts and the
// label loader. A list whose name is null has not been set up: everything
// below leaves it alone.

#include <cstddef>
#include <cstdint>

struct vemo_bitmap;
struct vemo_stream;

#define BROWSE_TEXT_SIZE  128
#define BROWSE_QUERY_SIZE 1024
#define BROWSE_LISTS      16
#define BROWSE_SEARCH_MAX 22
#define BROWSE_AUTHOR_MAX 16
#define BROWSE_FAVOURITES 1
#define BROWSE_PATH_SIZE  1024

enum {
    BROWSE_ITEM_CART = 1,
    BROWSE_ITEM_FOLDER = 2,
    BROWSE_ITEM_UPDATE = 3,
    BROWSE_ITEM_LOAD_MORE = 5,
    BROWSE_ITEM_SEARCH = 6,
};

enum {
    BROWSE_ICON_FORUM_CART = 176,
    BROWSE_ICON_LOCAL_CART = 177,
    BROWSE_ICON_KIOSK = 178,
    BROWSE_ICON_PNG_CART = 180,
    BROWSE_ICON_FOLDER = 181,
    BROWSE_ICON_PARENT = 185,
    BROWSE_ICON_LIST = 187,
};

struct browse_item {
    int32_t icon;
    char title[BROWSE_TEXT_SIZE];
    char author[BROWSE_TEXT_SIZE];
    char file_name[BROWSE_TEXT_SIZE];
    char lid[BROWSE_TEXT_SIZE];
    char mid[BROWSE_TEXT_SIZE];
    int32_t catsub;
    vemo_bitmap *label;
    uint8_t label_palette[32];
    int32_t type;
    int32_t favourite;
};

struct browse_item_list {
    vemo_stream *buffer; // owns the items
    browse_item *items;  // into the buffer
    const char *name;
    char query[BROWSE_QUERY_SIZE];
    int32_t icon;
    char title[32];
    int32_t count;
    int32_t cursor;
    int32_t search_page[2];
    int64_t scroll_y;   // 16.16
    int32_t text_entry; // 0 off, 1 start, 2 typing, 3 letter wheel
    char search_text[BROWSE_SEARCH_MAX + 2];
    int32_t text_cursor;
};

extern browse_item_list browse_list[BROWSE_LISTS];
extern browse_item dummy_browse_item;
extern browse_item running_item;
extern int32_t list_index;
extern int32_t browse_lists;

// Sets a list up empty with its name, title, query and icon.
void setup_browse_list(browse_item_list *list, const char *name, const char *title,
                       const char *query, int icon);
// Destroys every item's label and the item buffer; the list is not set up.
void free_browse_list(browse_item_list *list);

browse_item *add_browse_item(browse_item_list *list, int insert);
browse_item *get_browse_item(browse_item_list *list, int index);
void clear_browse_list(browse_item_list *list);
// Removes the item at index (its label destroyed, later items moved up).
void remove_browse_item(browse_item_list *list, int index);
void validate_current_list();

int item_matches(const browse_item *item, const char *lid, const char *file_name);
int find_item_index(browse_item_list *list, const char *lid, const char *file_name);
int is_favourite(const char *lid, const char *file_name);
void update_list_favourites(browse_item_list *list);

browse_item *browse_toggle_favourite_0(const char *lid, const char *file_name);
browse_item *browse_toggle_favourite_ingame(const char *lid, const char *file_name);
void browse_toggle_favourite();

// 0 when written; 1 when the file could not be written (the old file stays).
int save_browse_favourites();
int save_browse_list_to_file(browse_item_list *list, const char *path);
void reload_favourites();
void populate_browse_list_from_text_file(browse_item_list *list, const char *path);
void populate_browse_list_from_directory(browse_item_list *list, const char *folder);

void sanitise_browse_item(browse_item *item);
void sanitise_title_string(char *title);
void sanitise_author_string(char *author);
void clean_zorbel_string(char *text);
void trim_trailing_space(char *text);
void get_title_from_filename(browse_item *item, const char *path);
// A copy of lid up to its first '-' (static buffer).
const char *strip_lid_version(const char *lid);
int get_icon_for_item(const browse_item *item);
int is_input_char(int c);

// Cache paths in the per-user folder (static buffers; empty for no lid).
const char *get_bbs_cart_filename(const char *lid);
// src (null: "") into dst, a field of size bytes, cut to fit.
void browse_copy_text(char *dst, const char *src, size_t size);
const char *get_bbs_cart_filename_nfo(const char *lid);
const char *get_bbs_cart_filename_ex(const char *lid, int nfo);
const char *get_bbs_cart_filename_legacy(int n, int nfo);
// The label picture's path of a lid in the per-user folder; "" when it does
// not fit.
void get_bbs_label_filename(const char *lid, char *out);

void save_bbs_cart_label(browse_item *item);
vemo_bitmap *create_label_from_file(const char *path);
// A new 8-bit copy of a label, or null.
vemo_bitmap *copy_label(const vemo_bitmap *label);

#endif
