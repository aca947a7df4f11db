/*
 * Keeps the cart browser's lists, each holding its items in a growable vemo buffer; a list whose
 * name is null counts as not set up, and most functions here then return early. Items come from
 * add_browse_item, the favourites text file or a folder scan. They are matched by forum id or, for
 * local carts, by file name. The favourites list is one entry of browse_list: toggling, saving and
 * reloading it use the same matching, and other lists copy their favourite flags from it. Path
 * helpers place forum carts, info files and labels under the per-user bbs folder.
 */
#include "zorbel_browse_list.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_cart_any.h"
#include "zorbel_draw.h"
#include "zorbel_label_palette.h"
#include "zorbel_machine.h"

// Readers mask list_index with BROWSE_LISTS - 1, which wraps every index into range only when
// BROWSE_LISTS is a power of two.
browse_item_list browse_list[BROWSE_LISTS];
// Handed out for bad lookups and zeroed on each such call, so writes through it do not last.
browse_item dummy_browse_item;
browse_item running_item;
int32_t list_index;
int32_t browse_lists;

#define FAVOURITES_FILE      "favourites.txt"
#define FAVOURITES_MAX_LINES 2048
#define FAVOURITES_LINE      512

// Copies at most size - 1 bytes and always ends dst with a zero; a null src gives an empty string.
// Example: size 4 and "hello" give "hel".
void browse_copy_text(char *dst, const char *src, size_t size)
{
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = 0;
}

void setup_browse_list(browse_item_list *list, const char *name, const char *title,
                       const char *query, int icon)
{
    // Freeing first lets a list be set up again; on a zeroed list the free only zeroes it again.
    free_browse_list(list);
    list->buffer = vemo_create_buffer((int)sizeof(browse_item));
    list->items = list->buffer ? (browse_item *)list->buffer->data : nullptr;
    list->name = name;
    browse_copy_text(list->query, query, sizeof list->query);
    browse_copy_text(list->title, title, sizeof list->title);
    list->icon = icon;
}

void free_browse_list(browse_item_list *list)
{
    clear_browse_list(list);
    if (list->buffer)
        vemo_destroy_buffer(list->buffer);
    memset(list, 0, sizeof *list);
}

browse_item *add_browse_item(browse_item_list *list, int insert)
{
    if (!list->name || !list->buffer)
        return nullptr;
    // Grows the storage to count + 1 items; a failed resize leaves the list unchanged and returns
    // null.
    int64_t need = (int64_t)(list->count + 1) * (int64_t)sizeof(browse_item);
    if (vemo_allocate_buffer_size(list->buffer, need) != 0)
        return nullptr;
    list->items = (browse_item *)list->buffer->data;
    int at = list->count;
    // With insert set, the new item goes before the first cart, after any leading folders.
    // Example: [folder, folder, A, B] gives at = 2 and [folder, folder, new, A, B]; with no cart
    // it is appended.
    if (insert) {
        at = 0;
        while (at < list->count && list->items[at].type != BROWSE_ITEM_CART)
            at++;
        memmove(&list->items[at + 1], &list->items[at],
                (size_t)(list->count - at) * sizeof(browse_item));
    }
    list->count++;
    memset(&list->items[at], 0, sizeof(browse_item));
    return &list->items[at];
}

browse_item *get_browse_item(browse_item_list *list, int index)
{
    // Never returns null: a bad index or an unset list gets the zeroed dummy_browse_item.
    if (!list->name || !list->items || index < 0 || index >= list->count) {
        memset(&dummy_browse_item, 0, sizeof dummy_browse_item);
        return &dummy_browse_item;
    }
    return &list->items[index];
}

void clear_browse_list(browse_item_list *list)
{
    // Items own their labels, which are destroyed here; the buffer is kept and only count goes to
    // zero.
    for (int i = 0; list->items && i < list->count; i++) {
        if (list->items[i].label)
            vemo_destroy_bitmap(list->items[i].label);
        list->items[i].label = nullptr;
    }
    list->count = 0;
}

void remove_browse_item(browse_item_list *list, int index)
{
    if (!list->name || index < 0 || index >= list->count)
        return;
    if (list->items[index].label)
        vemo_destroy_bitmap(list->items[index].label);
    memmove(&list->items[index], &list->items[index + 1],
            (size_t)(list->count - index - 1) * sizeof(browse_item));
    list->count--;
}

void validate_current_list()
{
    browse_item_list *list = &browse_list[list_index & (BROWSE_LISTS - 1)];
    // An empty list first gives -1 here, which the next check raises to 0.
    if (list->cursor >= list->count)
        list->cursor = list->count - 1;
    if (list->cursor < 0)
        list->cursor = 0;
}

int item_matches(const browse_item *item, const char *lid, const char *file_name)
{
    // An id match wins; a file name matches only an item with no lid and no mid, so a local cart
    // is not taken for a forum entry with the same file name.
    if (lid && lid[0] && strcmp(item->lid, lid) == 0)
        return 1;
    return file_name && file_name[0] && strcmp(item->file_name, file_name) == 0 && !item->lid[0] &&
           !item->mid[0];
}

int find_item_index(browse_item_list *list, const char *lid, const char *file_name)
{
    if (!list->name)
        return -1;
    for (int i = 0; i < list->count; i++)
        if (item_matches(&list->items[i], lid, file_name))
            return i;
    return -1;
}

int is_favourite(const char *lid, const char *file_name)
{
    return find_item_index(&browse_list[BROWSE_FAVOURITES], lid, file_name) >= 0;
}

void update_list_favourites(browse_item_list *list)
{
    if (!list->name || list == &browse_list[BROWSE_FAVOURITES])
        return;
    for (int i = 0; i < list->count; i++)
        list->items[i].favourite = is_favourite(list->items[i].lid, list->items[i].file_name);
}

// ---- cleaning -------------------------------------------------------------

int is_input_char(int c)
{
    // Bytes 0 to 15 are rejected; the unsigned cast lets bytes above 127 count as input.
    return (unsigned char)c > 15;
}

void trim_trailing_space(char *text)
{
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                     text[n - 1] == '\n'))
        text[--n] = 0;
}

void clean_zorbel_string(char *text)
{
    for (; *text; text++) {
        *text = (char)tolower((unsigned char)*text);
        if (!is_input_char(*text))
            *text = ' ';
    }
}

void sanitise_title_string(char *title)
{
    // '|' separates fields in the favourites file, so titles must not hold it.
    clean_zorbel_string(title);
    for (; *title; title++)
        if (*title == '|')
            *title = '_';
}

void sanitise_author_string(char *author)
{
    size_t i = 0;
    // Keeps at most BROWSE_AUTHOR_MAX characters and writes the end zero at that index, so the
    // buffer needs one byte more. Example: "Jo Smith!" becomes "jo_smith_".
    for (; author[i] && i < BROWSE_AUTHOR_MAX; i++) {
        char c = (char)tolower((unsigned char)author[i]);
        author[i] = ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) ? c : '_';
    }
    author[i] = 0;
}

static void clear_zero_id(char *id)
{
    // An id of "0" means none, so it is emptied and later checks see no id.
    if (strcmp(id, "0") == 0)
        id[0] = 0;
}

void sanitise_browse_item(browse_item *item)
{
    // Trimming comes before cleaning, or a trailing newline would become a space in the title or
    // '_' in the author.
    trim_trailing_space(item->lid);
    trim_trailing_space(item->mid);
    trim_trailing_space(item->file_name);
    trim_trailing_space(item->author);
    trim_trailing_space(item->title);
    sanitise_title_string(item->title);
    sanitise_author_string(item->author);
    clear_zero_id(item->lid);
    clear_zero_id(item->mid);
}

void get_title_from_filename(browse_item *item, const char *path)
{
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    browse_copy_text(item->title, name, sizeof item->title);
    size_t n = strlen(item->title);
    // A dot three from the end cuts a two-letter extension: "jump.zb" (n = 7, '.' at 4) becomes
    // "jump".
    if (n >= 4 && item->title[n - 3] == '.')
        item->title[n - 3] = 0;
}

const char *strip_lid_version(const char *lid)
{
    // Returned in a static buffer the next call overwrites; text from the first '-' on is dropped,
    // so "abc-3" gives "abc".
    static char out[256];
    browse_copy_text(out, lid, sizeof out);
    char *dash = strchr(out, '-');
    if (dash)
        *dash = 0;
    return out;
}

int get_icon_for_item(const browse_item *item)
{
    if (item->type != BROWSE_ITEM_CART)
        return item->icon;
    if (item->lid[0] || item->mid[0])
        return BROWSE_ICON_FORUM_CART;
    if (strstr(item->file_name, ".png"))
        return BROWSE_ICON_PNG_CART;
    return BROWSE_ICON_LOCAL_CART;
}

// ---- cache paths ----------------------------------------------------------

static int all_digits(const char *text)
{
    if (!*text)
        return 0;
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return 0;
    return 1;
}

// Creates the per-user folder "bbs" and the folder name inside it (a path
// starting with "bbs/"); its full path goes to out. A folder that cannot be
// made is told once, and the file saved there then fails on its own.
static void make_bbs_folder(const char *name, char *out)
{
    // out first names the bbs folder, then is overwritten with the path of name, which is made
    // only when the bbs folder was (a nonzero result counts as failure).
    vemo_prefix_with_appdata_path("bbs", out);
    int failed = vemo_make_save_folder(out);
    vemo_prefix_with_appdata_path(name, out);
    if (!failed)
        vemo_make_save_folder(out);
}

const char *get_bbs_cart_filename_legacy(int n, int nfo)
{
    static char out[BROWSE_PATH_SIZE];
    char name[64];
    char folder[BROWSE_PATH_SIZE];
    // Numeric ids share folders in groups of 10000: id 123456 gives bbs/12/123456.zb.png, or
    // temp-123456.nfo with nfo set.
    snprintf(name, sizeof name, "bbs/%d/", n / 10000);
    make_bbs_folder(name, folder);
    int w = nfo ? snprintf(out, sizeof out, "%stemp-%d.nfo", folder, n)
                : snprintf(out, sizeof out, "%s%d.zb.png", folder, n);
    if (w < 0 || w >= (int)sizeof out)
        out[0] = 0;
    return out;
}

const char *get_bbs_cart_filename_ex(const char *lid, int nfo)
{
    static char out[BROWSE_PATH_SIZE];
    out[0] = 0;
    if (!lid || !lid[0])
        return out;
    // All-digit ids of at most nine characters take the numbered layout, which keeps atoi within
    // an int.
    if (all_digits(lid) && strlen(lid) < 10)
        return get_bbs_cart_filename_legacy(atoi(lid), nfo);
    char folder[BROWSE_PATH_SIZE];
    make_bbs_folder("bbs/carts", folder);
    int n = nfo ? snprintf(out, sizeof out, "%s/temp-%s.nfo", folder, lid)
                : snprintf(out, sizeof out, "%s/%s.zb.png", folder, lid);
    // A cut path would name another cart's file.
    if (n < 0 || n >= (int)sizeof out)
        out[0] = 0;
    return out;
}

const char *get_bbs_cart_filename(const char *lid)
{
    return get_bbs_cart_filename_ex(lid, 0);
}

const char *get_bbs_cart_filename_nfo(const char *lid)
{
    return get_bbs_cart_filename_ex(lid, 1);
}

void get_bbs_label_filename(const char *lid, char *out)
{
    char name[BROWSE_PATH_SIZE];
    int n = snprintf(name, sizeof name, "bbs/labels/%s.png", lid);
    // A cut path would name another cart's label.
    if (n < 0 || n >= (int)sizeof name || vemo_prefix_with_appdata_path(name, out))
        out[0] = 0;
}

// ---- favourites -----------------------------------------------------------

// Field separators and line ends would split a line when it is read back.
static void strip_separators(char *dst, const char *src, size_t size)
{
    size_t n = 0;
    for (; *src && n + 1 < size; src++)
        if (*src != '|' && *src != '\n' && *src != '\r')
            dst[n++] = *src;
    dst[n] = 0;
}

static int write_list(browse_item_list *list, vemo_stream *f)
{
    for (int i = 0; i < list->count; i++) {
        const browse_item *it = &list->items[i];
        if (it->type != BROWSE_ITEM_CART)
            continue;
        char lid[BROWSE_TEXT_SIZE], mid[BROWSE_TEXT_SIZE], author[BROWSE_TEXT_SIZE];
        char file[BROWSE_TEXT_SIZE], title[BROWSE_TEXT_SIZE];
        strip_separators(lid, it->lid, sizeof lid);
        strip_separators(mid, it->mid, sizeof mid);
        strip_separators(author, it->author, sizeof author);
        strip_separators(file, it->file_name, sizeof file);
        strip_separators(title, it->title, sizeof title);
        char line[1024];
        int n = snprintf(line, sizeof line, "|%-20s |%-20s |%-6d |%-16s |%-20s |%s\n", lid, mid,
                         it->catsub, author, file, title);
        // A line that does not fit or a short write returns 0, which vemo_end_save receives as its
        // result.
        if (n < 0 || n >= (int)sizeof line || vemo_fwrite(line, 1, n, f) != n)
            return 0;
    }
    return 1;
}

int save_browse_list_to_file(browse_item_list *list, const char *path)
{
    if (!list->name)
        return 1;
    vemo_save_file save;
    // write_list runs only once the save has begun; a nonzero result from either call reports the
    // failure and returns 1.
    if (vemo_begin_save(&save, path) != 0 ||
        vemo_end_save(&save, write_list(list, save.stream)) != 0) {
        vemo_report_save_failure(path, nullptr);
        return 1;
    }
    return 0;
}

int save_browse_favourites()
{
    char path[BROWSE_PATH_SIZE];
    vemo_prefix_with_appdata_path(FAVOURITES_FILE, path);
    return save_browse_list_to_file(&browse_list[BROWSE_FAVOURITES], path);
}

// Copies the text up to the next '|' (or the end) into field; returns the
// position after the '|', or null at the end of the line. *cut is set when
// the text did not fit (the field holds its start).
static const char *take_field(const char *p, char *field, size_t size, bool *cut = nullptr)
{
    // A null p, left when an earlier field ended the line, gives an empty field and stays null.
    // Bytes past size - 1 are skipped up to the next '|', so later fields still line up.
    size_t n = 0;
    while (p && *p && *p != '|') {
        if (n + 1 < size)
            field[n++] = *p;
        else if (cut)
            *cut = true;
        p++;
    }
    field[n] = 0;
    return (p && *p == '|') ? p + 1 : nullptr;
}

void populate_browse_list_from_text_file(browse_item_list *list, const char *path)
{
    if (!list->name)
        return;
    vemo_stream *f = vemo_fopen(path, "r");
    if (!f) {
        vemo_debugf("could not load favourites file: %s\n", path);
        return;
    }
    char line[FAVOURITES_LINE];
    // Reads at most 2048 lines of up to 511 bytes; a longer line is split by fgets, and its rest
    // is skipped unless it starts with '|'.
    for (int lines = 0; lines < FAVOURITES_MAX_LINES && vemo_fgets(line, sizeof line, f); lines++) {
        if (line[0] != '|')
            continue;
        browse_item item;
        memset(&item, 0, sizeof item);
        char catsub[BROWSE_TEXT_SIZE];
        const char *p = line + 1;
        // A cut id or file name would name another cart: the line is left
        // out. The author and title are only shown.
        bool cut = false;
        p = take_field(p, item.lid, sizeof item.lid, &cut);
        p = take_field(p, item.mid, sizeof item.mid, &cut);
        p = take_field(p, catsub, sizeof catsub, &cut);
        p = take_field(p, item.author, sizeof item.author);
        p = take_field(p, item.file_name, sizeof item.file_name, &cut);
        take_field(p, item.title, sizeof item.title);
        if (cut) {
            vemo_debugf("favourites: a line whose id or file name is too long is left out\n");
            continue;
        }
        item.catsub = atoi(catsub);
        item.type = BROWSE_ITEM_CART;
        sanitise_browse_item(&item);
        // Entries with neither id nor file name are dropped, as are ones already listed, so
        // reloading into a filled list adds only new entries.
        if ((!item.lid[0] && !item.file_name[0]) ||
            find_item_index(list, item.lid, item.file_name) >= 0)
            continue;
        item.icon = get_icon_for_item(&item);
        browse_item *added = add_browse_item(list, 0);
        if (added)
            *added = item;
    }
    vemo_fclose(f);
}

void reload_favourites()
{
    char path[BROWSE_PATH_SIZE];
    vemo_prefix_with_appdata_path(FAVOURITES_FILE, path);
    populate_browse_list_from_text_file(&browse_list[BROWSE_FAVOURITES], path);
}

// Removes a matching favourite and returns null, or adds one at the front holding only type, id,
// file name, title and icon for the caller to complete; null also means an unset list or a failed
// add.
browse_item *browse_toggle_favourite_0(const char *lid, const char *file_name)
{
    browse_item_list *fav = &browse_list[BROWSE_FAVOURITES];
    if (!fav->name)
        return nullptr;
    int at = find_item_index(fav, lid, file_name);
    if (at >= 0) {
        remove_browse_item(fav, at);
        return nullptr;
    }
    browse_item *item = add_browse_item(fav, 1);
    if (!item)
        return nullptr;
    // The new favourite goes first, ahead of earlier carts.
    if (item != &fav->items[0]) {
        // Example: with [A, B] and the new slot at 2, A and B move to 1 and 2, and the new item,
        // saved in made, goes to 0.
        int index = (int)(item - fav->items);
        browse_item made = *item;
        memmove(&fav->items[1], &fav->items[0], (size_t)index * sizeof(browse_item));
        fav->items[0] = made;
        item = &fav->items[0];
    }
    item->type = BROWSE_ITEM_CART;
    browse_copy_text(item->lid, lid, sizeof item->lid);
    browse_copy_text(item->file_name, file_name, sizeof item->file_name);
    if (item->file_name[0])
        get_title_from_filename(item, item->file_name);
    item->icon = get_icon_for_item(item);
    return item;
}

browse_item *browse_toggle_favourite_ingame(const char *lid, const char *file_name)
{
    browse_item *item = browse_toggle_favourite_0(lid, file_name);
    // For a forum cart running_item replaces the entry; its label is cleared so the favourite does
    // not share a bitmap that clear_browse_list would destroy.
    if (item && lid && lid[0]) {
        *item = running_item;
        item->label = nullptr;
        item->type = BROWSE_ITEM_CART;
        item->icon = get_icon_for_item(item);
    }
    save_browse_favourites();
    return item;
}

void browse_toggle_favourite()
{
    browse_item_list *list = &browse_list[list_index & (BROWSE_LISTS - 1)];
    if (!list->name || !browse_list[BROWSE_FAVOURITES].name)
        return;
    browse_item *current = get_browse_item(list, list->cursor);
    if (current->type != BROWSE_ITEM_CART)
        return;
    // current points into list, which may be the favourites list itself; the toggle shifts those
    // items, so its fields are copied first.
    browse_item copy = *current;
    browse_item *item = browse_toggle_favourite_0(copy.lid, copy.file_name);
    if (item) {
        *item = copy;
        item->favourite = 1;
        // The favourite gets its own label copy, since each list destroys its items' labels.
        item->label = copy_label(copy.label);
        if (item->lid[0])
            save_bbs_cart_label(item);
        extract_label_palette(item);
    }
    // Removing from the favourites list while it is shown shrinks it, so the cursor is clamped
    // again.
    validate_current_list();
    update_list_favourites(list);
    save_browse_favourites();
}

// ---- local folders --------------------------------------------------------

static int compare_alphabetical(const void *a, const void *b)
{
    const browse_item *x = (const browse_item *)a;
    const browse_item *y = (const browse_item *)b;
    int fx = x->type == BROWSE_ITEM_FOLDER, fy = y->type == BROWSE_ITEM_FOLDER;
    if (fx != fy)
        return fy - fx;
    int c = strcmp(x->title, y->title);
    if (c)
        return c;
    // The position rides in catsub while sorting: the later one first.
    return y->catsub - x->catsub;
}

void populate_browse_list_from_directory(browse_item_list *list, const char *folder)
{
    if (!list->name)
        return;
    list->search_page[0] = 0;
    // Inside a subfolder a ".." entry comes first; first is taken after it, so the sort leaves it
    // on top.
    if (folder && folder[0]) {
        browse_item *up = add_browse_item(list, 0);
        if (up) {
            up->icon = BROWSE_ICON_PARENT;
            up->type = BROWSE_ITEM_FOLDER;
            browse_copy_text(up->title, "..", sizeof up->title);
        }
    }
    int first = list->count;
    char path[BROWSE_PATH_SIZE * 2];
    // A folder too long to name is listed as empty, not as another one.
    int n =
        snprintf(path, sizeof path, "%s%s", pstate ? pstate->root_path : "", folder ? folder : "");
    vemo_find_data find;
    // A path cut by snprintf starts the loop with r = 1, so nothing is listed.
    for (int r = n < (int)sizeof path ? vemo_find_first(path, "*", &find, S_IFDIR | S_IFREG) : 1;
         r == 0; r = vemo_find_next(&find)) {
        int is_folder = S_ISDIR(find.mode);
        if (find.name[0] == '.' || (!is_folder && !strstr(find.name, ".zb")))
            continue;
        // A name cut to the field would open another file, or none: such a
        // cart is left out of the list.
        char file_name[sizeof find.name + BROWSE_PATH_SIZE];
        // file_name has room beyond the field, so a name that would be cut shows as a result at or
        // above sizeof browse_item::file_name.
        if (snprintf(file_name, sizeof file_name, "%s%s", folder ? folder : "", find.name) >=
            (int)sizeof browse_item::file_name) {
            vemo_debugf("cart list: %.*s left out: the name is too long (%d bytes at most)\n",
                        vemo_shown_bytes(find.name, 200), find.name, BROWSE_TEXT_SIZE - 1);
            continue;
        }
        browse_item *item = add_browse_item(list, 0);
        if (!item)
            break;
        memcpy(item->file_name, file_name, strlen(file_name) + 1);
        if (is_folder) {
            item->icon = BROWSE_ICON_FOLDER;
            item->type = BROWSE_ITEM_FOLDER;
            browse_copy_text(item->title, find.name, sizeof item->title);
        } else {
            item->type = BROWSE_ITEM_CART;
            get_title_from_filename(item, find.name);
            item->icon = get_icon_for_item(item);
        }
    }
    vemo_find_close(&find);
    // qsort is not stable, so each position is stored in catsub to break title ties, then reset to
    // 0.
    for (int i = first; i < list->count; i++)
        list->items[i].catsub = i;
    qsort(&list->items[first], (size_t)(list->count - first), sizeof(browse_item),
          compare_alphabetical);
    for (int i = first; i < list->count; i++)
        list->items[i].catsub = 0;
    update_list_favourites(list);
}

// ---- labels ---------------------------------------------------------------

vemo_bitmap *copy_label(const vemo_bitmap *label)
{
    if (!label)
        return nullptr;
    vemo_bitmap *copy = vemo_create_bitmap(label->w, label->h, label->bpp);
    if (copy)
        memcpy(copy->pixels, label->pixels, (size_t)label->w * label->h * (label->bpp / 8));
    return copy;
}

void save_bbs_cart_label(browse_item *item)
{
    if (!item->lid[0] || !item->label)
        return;
    char path[BROWSE_PATH_SIZE];
    get_bbs_label_filename(item->lid, path);
    // An existing label file is kept, so a label is written once per id.
    if (!path[0] || vemo_file_exists(path))
        return;
    char folder[BROWSE_PATH_SIZE];
    make_bbs_folder("bbs/labels", folder);
    if (vemo_save_png(path, item->label) != 0)
        vemo_report_save_failure(path, nullptr);
}

vemo_bitmap *create_label_from_file(const char *path)
{
    if (!path || !path[0])
        return nullptr;
    if (strstr(path, ".png")) {
        // Only a cart's picture gives a label: nothing larger is decoded.
        vemo_bitmap *picture = vemo_load_png_within(path, 160, 205);
        if (!picture)
            return nullptr;
        vemo_bitmap *label = nullptr;
        // Only an image of exactly 160 by 205 gives a label: its 128 by 128 area at x 16, y 24 is
        // copied to a 32-bit bitmap, then turned into palette indices when vemo_palette is set.
        if (picture->w == 160 && picture->h == 205) {
            vemo_bitmap *area = vemo_create_bitmap(128, 128, 32);
            label = vemo_create_bitmap(128, 128, 8);
            if (area && label) {
                vemo_blit(picture, area, 16, 24, 0, 0, 128, 128);
                if (vemo_palette)
                    zorbel_convert_bitmap(area, label, vemo_palette);
            }
            if (area)
                vemo_destroy_bitmap(area);
        }
        vemo_destroy_bitmap(picture);
        return label;
    }
    vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
    if (!cart)
        return nullptr;
    vemo_bitmap *label = copy_label(cart->label);
    vemo_destroy_zorbel_cart(cart);
    return label;
}
