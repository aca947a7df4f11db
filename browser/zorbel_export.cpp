/*
 * Exports the loaded cart as a set of standalone players, driven by export_bin. extract_parameters
 * parses the command's words into param_list0, which export_param and later steps read. The steps
 * then run in order: an icon is built from the cart's label or sprites; the title and icon are put
 * into the GUI pod; the system cart, GUI, font and every cart are packed into one bundle pod.
 * Windows, Linux, Raspberry Pi and macOS trees are then written from the template players kept in
 * the running data pod, and each tree is zipped. Each write step returns 1 on failure, and the
 * results are ORed so that later steps still run.
 */
#include "zorbel_export.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vemo_bitmap.h"
#include "vemo_buffer.h"
#include "vemo_image.h"
#include "vemo_log.h"
#include "vemo_palette.h"
#include "vemo_path.h"
#include "vemo_pod.h"
#include "vemo_rights.h"
#include "vemo_podfile.h"
#include "vemo_save_file.h"
#include "vemo_stream.h"
#include "vemo_video.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_bundle.h"
#include "zorbel_cart_any.h"
#include "zorbel_cart_image.h"
#include "zorbel_console.h"
#include "zorbel_machine.h"
#include "zorbel_memmap.h"
#include "zorbel_text_cart.h"
#include "zorbel_zip.h"

// Results of the last extract_parameters call: the output and cart names in order, and one value
// per letter that export_param reads back, where -1 means the letter was not given.
export_params param_list0;

// Stream slot of the running data pod that holds the template players; MAC_FRAMEWORK is the slot
// in that template which holds the macOS framework pod.
#define TEMPLATE_SLOT      7
#define MAC_FRAMEWORK      5
// Framework files larger than this, 1 MiB, are given mode 0755 once written.
#define BIG_FILE           (1 << 20)
// Number of zero bytes written in place of a template item that has no data.
#define EXPORT_PLACEHOLDER 5

// Byte pattern searched for in the Windows player to find where its built-in icon pixels lie.
static const uint8_t icon_marker[16] = {0xE8, 0xF1, 0xFF, 0xFF, 0xE8, 0xF1, 0xFF, 0xFF,
                                        0x9C, 0x76, 0x83, 0xFF, 0x9C, 0x76, 0x83, 0xFF};

// ---- parameters -----------------------------------------------------------

// Copies at most size - 1 bytes of src: longer texts are cut, as their
// fields keep them.
static void copy_cut(char *dst, const char *src, size_t size)
{
    size_t n = strlen(src);
    if (n >= size)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

static int is_separator(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

// The next word of text from *p into word (size bytes); 0 at the end.
static int next_word(const char **p, char *word, size_t size)
{
    // Words longer than size - 1 are cut but still read to their end, so the rest of a long word
    // never comes back as the next word; at the end of the text *p is left as it was.
    const char *s = *p;
    while (*s && is_separator(*s))
        s++;
    if (!*s)
        return 0;
    size_t n = 0;
    for (; *s && !is_separator(*s); s++)
        if (n + 1 < size)
            word[n++] = *s;
    word[n] = 0;
    *p = s;
    return 1;
}

// Parses the export command. Words without a leading dash are names; a dash word sets the value of
// its letter. -w, -f and -j are switches set to 1; every other letter reads the next word through
// atoi, and -p also keeps that word as text. Example: "game -i 12 -s 2 -w" gives names[0] game, i
// 12, s 2 and w 1. A value missing at the end reads as "" and so as 0. Returns -1, after printing,
// when a dash word's second character is not a lower-case letter, as in "-" or "-X".
int extract_parameters(const char *text)
{
    export_params *e = &param_list0;
    // Each call starts from a clean state, so names and values from an earlier command do not
    // carry over.
    memset(e, 0, sizeof *e);
    for (int i = 0; i < 26; i++)
        e->value[i] = -1;
    char word[EXPORT_NAME_SIZE];
    const char *p = text ? text : "";
    while (next_word(&p, word, sizeof word)) {
        if (word[0] != '-') {
            // Names past EXPORT_NAMES_MAX are dropped, but count still rises to one past that
            // limit, so count alone shows that more names were given than kept.
            if (e->count < EXPORT_NAMES_MAX)
                snprintf(e->names[e->count], EXPORT_NAME_SIZE, "%s", word);
            if (e->count <= EXPORT_NAMES_MAX)
                e->count++;
            continue;
        }
        char c = word[1];
        if (c < 'a' || c > 'z') {
            zorbel_print_col("bad argument", ZORBEL_PRINT_ERROR);
            return -1;
        }
        if (c == 'w' || c == 'f' || c == 'j') {
            e->value[c - 'a'] = 1;
            continue;
        }
        char value[EXPORT_NAME_SIZE] = "";
        // The value word is taken whatever it looks like: "-c -w" gives c the value atoi("-w"),
        // which is 0, and -w is not read as a switch.
        next_word(&p, value, sizeof value);
        e->value[c - 'a'] = atoi(value);
        if (c == 'p')
            copy_cut(e->p_text, value, sizeof e->p_text);
    }
    return 0;
}

int export_param(char c)
{
    // Gives -1 for a letter never given and for any character outside a to z.
    return (c >= 'a' && c <= 'z') ? param_list0.value[c - 'a'] : -1;
}

// ---- icons ----------------------------------------------------------------

static uint32_t palette_colour(int c)
{
    // Opaque ARGB from the palette. Indexes wrap at 256, and every colour is black when there is
    // no palette.
    const vemo_rgb &rgb = vemo_palette ? vemo_palette->colour[c & 255] : vemo_rgb{0, 0, 0};
    return 0xff000000u | (uint32_t)rgb.r << 16 | (uint32_t)rgb.g << 8 | rgb.b;
}

static uint32_t *icon_row(const vemo_bitmap *b, int y)
{
    // Only meaningful for 32-bit bitmaps, whose rows hold one uint32_t per pixel.
    return (uint32_t *)(void *)b->rows[y];
}

// Gives each transparent pixel of a 32-bit bitmap a soft drop shadow of the opaque shape; bitmaps
// of other depths are left alone. Opacity is read into a mask first, so shadow pixels written
// during the pass never count as shape. For each transparent pixel, the opaque pixels of an 11x11
// window centred two pixels up and left are summed with weight 2048 / (dx*dx + dy*dy); the centre
// and its four neighbours each weigh 2048. Alpha is 80 * lit / all, which gives 80 for a fully
// covered window and 0 for an empty one, so the shadow falls down and to the right.
void generate_shadow(vemo_bitmap *bitmap)
{
    if (!bitmap || bitmap->bpp != 32)
        return;
    int w = bitmap->w, h = bitmap->h;
    std::vector<uint8_t> opaque((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            opaque[(size_t)y * w + x] = (icon_row(bitmap, y)[x] >> 24) != 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            if (opaque[(size_t)y * w + x])
                continue;
            int64_t lit = 0, all = 0;
            for (int dy = -5; dy <= 5; dy++) {
                for (int dx = -5; dx <= 5; dx++) {
                    int d = dx * dx + dy * dy;
                    int weight = 2048 / (d > 1 ? d : 1);
                    all += weight;
                    int sx = x - 2 + dx, sy = y - 2 + dy;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h && opaque[(size_t)sy * w + sx])
                        lit += weight;
                }
            }
            uint32_t alpha = (uint32_t)(80 * lit / all);
            uint32_t &pixel = icon_row(bitmap, y)[x];
            pixel = alpha << 24 | (pixel & 0x100820u);
        }
    }
}

static void put_be32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((uint8_t)(v >> s));
}

// A file of the export that was not written: told on standard error and in
// the log, and on the console as shown. 1.
static int not_written(const char *path, const char *shown)
{
    vemo_report_save_failure(path, nullptr);
    char line[EXPORT_NAME_SIZE + VEMO_PATH_SIZE + 32];
    snprintf(line, sizeof line, "could not write %s", shown);
    zorbel_print_col(line, ZORBEL_PRINT_ERROR);
    return 1;
}

// A folder of the export: 0 when it is there, else 1 (told).
static int export_folder(const std::string &path)
{
    if (vemo_make_save_folder(path.c_str()) == 0)
        return 0;
    zorbel_print_col(("could not write " + path).c_str(), ZORBEL_PRINT_ERROR);
    return 1;
}

// Writes a 32-bit, EXPORT_ICON_SIZE-square bitmap as an icns file with one it32 image and one t8mk
// mask; any other bitmap returns 1 without writing. The image holds three planes, red, then green,
// then blue, taken by shifting 16, 8 and 0, and each row is led by a 127 byte. The mask is 0xff
// wherever alpha is non-zero, so shadow pixels count as fully opaque. The whole file is built in
// memory and saved at once.
int save_icns(const vemo_bitmap *bitmap, const char *path)
{
    if (!bitmap || bitmap->bpp != 32 || bitmap->w != EXPORT_ICON_SIZE ||
        bitmap->h != EXPORT_ICON_SIZE)
        return 1;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'i', 'c', 'n', 's'});
    put_be32(out, ICNS_FILE_SIZE);
    out.insert(out.end(), {'i', 't', '3', '2'});
    put_be32(out, 49548);
    put_be32(out, 0);
    for (int shift = 16; shift >= 0; shift -= 8) {
        for (int y = 0; y < EXPORT_ICON_SIZE; y++) {
            out.push_back(127);
            for (int x = 0; x < EXPORT_ICON_SIZE; x++)
                out.push_back((uint8_t)(icon_row(bitmap, y)[x] >> shift));
        }
    }
    out.insert(out.end(), {'t', '8', 'm', 'k'});
    put_be32(out, 16392);
    for (int y = 0; y < EXPORT_ICON_SIZE; y++)
        for (int x = 0; x < EXPORT_ICON_SIZE; x++)
            out.push_back((icon_row(bitmap, y)[x] >> 24) ? 0xff : 0);
    if (vemo_save_whole_file(path, out.data(), out.size()) != 0)
        return not_written(path, path);
    return 0;
}

// Overwrites the icon pixels inside a copy of the Windows player. It scans data for icon_marker
// and writes the bitmap starting WINDOWS_ICON_BACK bytes before the first match. It returns 1 and
// writes nothing when there is no marker, when the pixels would not fit between that start and the
// end of data, or when the bitmap is not 32-bit and EXPORT_ICON_SIZE square.
int inject_windows_icon(const vemo_bitmap *bitmap, uint8_t *data, size_t size)
{
    size_t pixels = (size_t)EXPORT_ICON_SIZE * EXPORT_ICON_SIZE * 4;
    size_t at = 0;
    int found = 0;
    for (; data && size >= sizeof icon_marker && at + sizeof icon_marker <= size; at++) {
        if (memcmp(data + at, icon_marker, sizeof icon_marker) == 0) {
            found = 1;
            break;
        }
    }
    if (!found) {
        vemo_debug("export: couldn't find icon in exe\n");
        return 1;
    }
    // The picture must lie inside the file.
    if (at < WINDOWS_ICON_BACK || at - WINDOWS_ICON_BACK + pixels > size || !bitmap ||
        bitmap->bpp != 32 || bitmap->w != EXPORT_ICON_SIZE || bitmap->h != EXPORT_ICON_SIZE) {
        vemo_debug("export: no room for the icon in exe\n");
        return 1;
    }
    uint8_t *out = data + at - WINDOWS_ICON_BACK;
    // Rows are written bottom row first. Each pixel's bytes go low to high, which with
    // palette_colour's packing is blue, green, red, alpha.
    for (int r = 0; r < EXPORT_ICON_SIZE; r++) {
        const uint32_t *row = icon_row(bitmap, EXPORT_ICON_SIZE - 1 - r);
        for (int x = 0; x < EXPORT_ICON_SIZE; x++, out += 4) {
            out[0] = (uint8_t)row[x];
            out[1] = (uint8_t)(row[x] >> 8);
            out[2] = (uint8_t)(row[x] >> 16);
            out[3] = (uint8_t)(row[x] >> 24);
        }
    }
    return 0;
}

// The icon from sprites: s x s sprites from sprite n, stretched with a margin.
static void icon_from_sprites(vemo_bitmap *icon, const vemo_bitmap *gfx, int n, int s, int clear)
{
    // An unset -s arrives here as -1 and becomes a single sprite.
    if (s < 1)
        s = 1;
    // Margins are 0 for 4 sprites, 4 for 3 or 5, and 8 for any other count; the picture is scaled
    // to fill the square inside them.
    int margin = (s == 4) ? 0 : (s == 3 || s == 5) ? 4 : 8;
    int size = EXPORT_ICON_SIZE - 2 * margin;
    // Sprite n sits in a sheet 16 sprites wide of 8x8 cells, so n 17 starts at pixel 8, 8. Each
    // icon pixel takes the nearest sheet pixel by integer scaling, and sheet pixels outside gfx
    // read as clear.
    int sx0 = (n % 16) * 8, sy0 = (n / 16) * 8, span = s * 8;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            int sx = sx0 + x * span / size, sy = sy0 + y * span / size;
            int c = (gfx && sx < gfx->w && sy < gfx->h) ? gfx->rows[sy][sx] : clear;
            // Pixels of the clear colour are left fully transparent, and generate_shadow later
            // fills them.
            icon_row(icon, margin + y)[margin + x] = c == clear ? 0 : palette_colour(c);
        }
    }
}

// Copies the label's top-left corner, as far as both sizes allow, with no scaling; a negative
// clear, from an unset -c, keeps every colour opaque.
static void icon_from_label(vemo_bitmap *icon, const vemo_bitmap *label, int clear)
{
    for (int y = 0; y < EXPORT_ICON_SIZE && y < label->h; y++)
        for (int x = 0; x < EXPORT_ICON_SIZE && x < label->w; x++) {
            int c = label->rows[y][x];
            icon_row(icon, y)[x] = (clear >= 0 && c == clear) ? 0 : palette_colour(c);
        }
}

// ---- files ----------------------------------------------------------------

int save_binary_file(const char *path, const vemo_stream *item)
{
    // A null item, or one without data, is written as EXPORT_PLACEHOLDER zero bytes so the file
    // still exists. On failure only the part of the path after its last slash is shown.
    static const uint8_t placeholder[EXPORT_PLACEHOLDER] = {0};
    const void *data = placeholder;
    size_t size = sizeof placeholder;
    if (item && item->data) {
        data = item->data;
        size = (size_t)item->size;
    }
    if (vemo_save_whole_file(path, data, size) != 0) {
        const char *name = strrchr(path, '/');
        return not_written(path, name ? name + 1 : path);
    }
    return 0;
}

// Writes an Info.plist whose executable, info string, name and version keys are all name, whose
// icon file is name.icns and whose identifier is built by appending name. The text is built whole
// and saved in one write.
int create_plist_file(const char *path, const char *name)
{
    std::string n = name;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    auto key = [&text](const std::string &k, const std::string &v) {
        text += "\t<key>" + k + "</key>\n\t<string>" + v + "</string>\n";
    };
    key("CFBundleExecutable", n);
    key("CFBundleGetInfoString", n);
    key("CFBundleIconFile", n + ".icns");
    key("CFBundleIdentifier", "com.zorbel_author." + n);
    key("CFBundleInfoDictionaryVersion", "6.0");
    key("CFBundleName", n);
    key("CFBundlePackageType", "APPL");
    key("CFBundleShortVersionString", n);
    key("CFBundleSignature", "????");
    key("CFBundleVersion", n);
    key("LSMinimumSystemVersion", "10.6");
    text += "</dict>\n</plist>\n";
    if (vemo_save_whole_file(path, text.data(), text.size()) != 0)
        return not_written(path, path);
    return 0;
}

// A name inside the framework folder: no absolute path and no "..".
static int safe_relative_name(const char *name)
{
    // Wrapping the name in slashes lets one search catch .. at the start, in the middle, at the
    // end or alone: "a/../b" becomes "/a/../b/". Names holding a backslash are refused as well.
    if (name[0] == '/' || strstr(name, "\\"))
        return 0;
    std::string s = std::string("/") + name + "/";
    return s.find("/../") == std::string::npos;
}

// The mode of a file the export wrote, with the rights of its folder's
// owner: the name may be a link by now.
static void set_mode(const std::string &path, mode_t mode)
{
    vemo_rights rights;
    if (vemo_take_rights_of(path.c_str(), &rights) != 0)
        return;
    // A failed chmod is ignored, and the rights are put back either way.
    int changed = chmod(path.c_str(), mode);
    (void)changed;
    vemo_put_back_rights(&rights);
}

static int write_framework_item(const std::string &path, const vemo_stream *item)
{
    // An item whose size is zero or less stands for a folder.
    if (item->size <= 0)
        return export_folder(path);
    if (save_binary_file(path.c_str(), item) != 0)
        return 1;
    if (item->size > BIG_FILE)
        set_mode(path, 0755);
    return 0;
}

int save_osx_framework(const char *folder, const vemo_pod *framework)
{
    std::string base = folder;
    int failed = 0;
    // folder must end in a slash, since item names are appended to it directly; a folder that
    // fails is reported and the rest are still tried.
    for (const char *sub : {"Versions", "Versions/A", "Versions/Current"})
        failed |= export_folder(base + sub);
    // With no framework the folders are still made, but the result is 1.
    if (!framework)
        return 1;
    for (int slot = 0; slot < framework->count; slot++) {
        auto *item = (const vemo_stream *)cpod_get_item(framework, slot, VEMO_ITEM_STREAM);
        // Items whose names are shorter than two characters are skipped.
        if (!item || strlen(item->name) < 2)
            continue;
        if (!safe_relative_name(item->name)) {
            vemo_debugf("export: framework item refused: %s\n", item->name);
            failed = 1;
            continue;
        }
        // Every file goes into both Versions/A and Versions/Current; names containing
        // _CodeSignature are left out of the framework's top level.
        if (!strstr(item->name, "_CodeSignature"))
            failed |= write_framework_item(base + item->name, item);
        failed |= write_framework_item(base + "Versions/A/" + item->name, item);
        failed |= write_framework_item(base + "Versions/Current/" + item->name, item);
    }
    return failed;
}

// ---- the bundle -----------------------------------------------------------

int save_cart_to_file_as_32k_flattened_block(const vemo_zorbel_cart *cart, vemo_stream *buffer)
{
    // Flattens into a CART_IMAGE_SIZE buffer. A flattener code other than CART_IMAGE_OK is
    // returned as it is, and a failed append gives 1.
    std::vector<uint8_t> image(CART_IMAGE_SIZE);
    int r = save_zorbel_cart_32k_flattened(cart, image.data());
    if (r != CART_IMAGE_OK)
        return r;
    return cbuffer_add_data(buffer, image.data(), (int)image.size()) ? 0 : 1;
}

static void print_number(const char *format, int n)
{
    char line[64];
    snprintf(line, sizeof line, format, n);
    zorbel_print_col(line, ZORBEL_PRINT_ERROR);
}

static vemo_stream *named_buffer(const char *name)
{
    // Streams start at 1024 bytes, and a name longer than the name field is cut.
    vemo_stream *b = vemo_create_buffer(1024);
    if (b)
        snprintf(b->name, sizeof b->name, "%s", name);
    return b;
}

// Adds a cart's flattened image; 0, or 1 after printing why it failed.
static int add_cart_image(vemo_pod *pod, const vemo_zorbel_cart *cart, const char *name, int index)
{
    vemo_stream *b = named_buffer(name);
    if (!b)
        return 1;
    if (save_cart_to_file_as_32k_flattened_block(cart, b) != 0) {
        vemo_destroy_buffer(b);
        zorbel_print_col("failed: code block too large", ZORBEL_PRINT_ERROR);
        // Index 0, the loaded cart, prints no cart number.
        if (index > 0)
            print_number("  (cart #%d)\n", index);
        return 1;
    }
    cpod_add_item(pod, VEMO_ITEM_STREAM, b);
    return 0;
}

static int add_pod_image(vemo_pod *bundle, vemo_pod *pod, const char *name)
{
    vemo_stream *b = named_buffer(name);
    if (!b)
        return 1;
    // A null pod still adds an empty stream under its name.
    if (pod)
        vemo_save_pod_file(name, pod, b);
    cpod_add_item(bundle, VEMO_ITEM_STREAM, b);
    return 0;
}

// Builds the bundle every player reads. It holds streams named system, gui and font, then the
// loaded cart under its file name without folder or trailing .png, then each further name of the
// command, loaded from the working folder. With no system cart the system stream is added empty. A
// missing cart, or one that cannot be flattened, destroys the whole pod.
vemo_pod *generate_dat_file(const export_params *params)
{
    vemo_pod *pod = vemo_create_pod(0);
    if (!pod)
        return nullptr;
    vemo_stream *system = named_buffer("system");
    if (system && zorbel_system_cart)
        vemo_save_zorbel_cart_to_file(zorbel_system_cart, system);
    if (system)
        cpod_add_item(pod, VEMO_ITEM_STREAM, system);
    add_pod_image(pod, pstate->gui_pod, "gui");
    add_pod_image(pod, pstate->font_pod, "font");

    char name[VEMO_STREAM_NAME_SIZE];
    const char *file = strrchr(pstate->cart_file_name, '/');
    copy_cut(name, file ? file + 1 : pstate->cart_file_name, sizeof name);
    size_t n = strlen(name);
    if (n >= 4 && strcmp(name + n - 4, ".png") == 0)
        name[n - 4] = 0;
    if (!pitem[0].cart || add_cart_image(pod, pitem[0].cart, name, 0) != 0)
        return vemo_destroy_pod(pod);

    // names[0] is the output name, so extra carts start at 1; each loaded cart is destroyed once
    // its image has been added.
    for (int i = 1; i < params->count && i < EXPORT_CARTS_MAX; i++) {
        char path[VEMO_PATH_SIZE * 3];
        snprintf(path, sizeof path, "%s%s%s", pstate->root_path, pstate->working_folder,
                 params->names[i]);
        vemo_zorbel_cart *cart = load_zorbel_cart_any_format(path);
        if (!cart) {
            char line[EXPORT_NAME_SIZE + 16];
            snprintf(line, sizeof line, "** %s not found", params->names[i]);
            zorbel_print_col(line, ZORBEL_PRINT_ERROR);
            return vemo_destroy_pod(pod);
        }
        int failed = add_cart_image(pod, cart, params->names[i], i);
        vemo_destroy_zorbel_cart(cart);
        if (failed)
            return vemo_destroy_pod(pod);
    }
    return pod;
}

// ---- the command ----------------------------------------------------------

// The players and libraries an export copies: slot 7 of the running bundle
// holds them as a POD file image, read here into a pod of its own (null when
// the bundle has none). The caller destroys it.
static vemo_pod *load_template()
{
    return pstate->data_pod ? zorbel_read_pod_item(pstate->data_pod, TEMPLATE_SLOT) : nullptr;
}

static const vemo_stream *template_item(const vemo_pod *templ, int slot)
{
    // A slot without a stream gives null, and save_binary_file then writes the placeholder in its
    // place.
    return (const vemo_stream *)cpod_get_item(templ, slot, VEMO_ITEM_STREAM);
}

// Built whole, however long: a path the system cannot take fails where it is
// opened, by its own name, where a cut one would name another file.
static std::string format_path(const char *format, const std::string &t, const std::string &n)
{
    // Every format receives t, n and n in that order, and one with fewer %s ignores the extras.
    // The first snprintf measures; the second writes into the string, with size + 1 allowing for
    // the terminator the string already keeps.
    int length = snprintf(nullptr, 0, format, t.c_str(), n.c_str(), n.c_str());
    std::string out(length > 0 ? (size_t)length : 0, '\0');
    snprintf(&out[0], out.size() + 1, format, t.c_str(), n.c_str(), n.c_str());
    return out;
}

static int write_executable(const std::string &path, const vemo_stream *item)
{
    int r = save_binary_file(path.c_str(), item);
    // Executables get mode 0775, and only once they have been written.
    if (r == 0)
        set_mode(path, 0775);
    return r;
}

static int write_pod(const std::string &path, vemo_pod *pod)
{
    if (vemo_save_pod(path.c_str(), pod) != 0)
        return not_written(path.c_str(), path.c_str());
    return 0;
}

static int write_windows(const std::string &t, const std::string &n, vemo_pod *bundle,
                         const vemo_pod *templ, const vemo_bitmap *icon)
{
    // Writes windows/ with the bundle as data.pod, the player from template slot 0 and SDL2.dll
    // from slot 1. The player is copied before its icon is changed, which leaves the template as
    // it was.
    int failed = export_folder(format_path("%s/windows", t, n));
    failed |= write_pod(format_path("%s/windows/data.pod", t, n), bundle);
    const vemo_stream *exe = template_item(templ, 0);
    if (exe && exe->data) {
        std::vector<uint8_t> copy(exe->data, exe->data + exe->size);
        // Without the marker the template keeps its own icon.
        inject_windows_icon(icon, copy.data(), copy.size());
        vemo_stream view{};
        view.data = copy.data();
        view.size = (int32_t)copy.size();
        failed |= write_executable(format_path("%s/windows/%s.exe", t, n), &view);
    } else {
        failed |= write_executable(format_path("%s/windows/%s.exe", t, n), nullptr);
    }
    failed |=
        save_binary_file(format_path("%s/windows/SDL2.dll", t, n).c_str(), template_item(templ, 1));
    return failed;
}

static int write_icon_png(const std::string &path, vemo_bitmap *icon)
{
    if (vemo_save_png(path.c_str(), icon) != 0)
        return not_written(path.c_str(), path.c_str());
    return 0;
}

static int write_linux_and_pi(const std::string &t, const std::string &n, vemo_pod *bundle,
                              const vemo_pod *templ, vemo_bitmap *icon)
{
    // Linux takes the player in slot 2; the Pi takes the ones in slots 6 and 7, the second saved
    // with a _dyn suffix. Both trees get the same bundle and the icon as a PNG.
    int failed = export_folder(format_path("%s/linux", t, n));
    failed |= write_pod(format_path("%s/linux/data.pod", t, n), bundle);
    failed |= write_executable(format_path("%s/linux/%s", t, n), template_item(templ, 2));
    failed |= write_icon_png(format_path("%s/linux/%s.png", t, n), icon);
    failed |= export_folder(format_path("%s/raspi", t, n));
    failed |= write_pod(format_path("%s/raspi/data.pod", t, n), bundle);
    failed |= write_executable(format_path("%s/raspi/%s", t, n), template_item(templ, 6));
    failed |= write_executable(format_path("%s/raspi/%s_dyn", t, n), template_item(templ, 7));
    failed |= write_icon_png(format_path("%s/raspi/%s.png", t, n), icon);
    return failed;
}

static int write_mac(const std::string &t, const std::string &n, vemo_pod *bundle,
                     const vemo_pod *templ, const vemo_bitmap *icon)
{
    // Folders are listed parents first, so each exists before its children are made.
    static const char *folders[] = {
        "%s/%s.app",
        "%s/%s.app/Contents",
        "%s/%s.app/Contents/MacOS",
        "%s/%s.app/Contents/Resources",
        "%s/%s.app/Contents/Frameworks",
        "%s/%s.app/Contents/Frameworks/SDL2.framework",
        "%s/%s.app/Contents/Frameworks/SDL2.framework/Versions",
        "%s/%s.app/Contents/Frameworks/SDL2.framework/Versions/A",
    };
    int failed = 0;
    for (const char *f : folders)
        failed |= export_folder(format_path(f, t, n));
    // Contents/MacOS gets data.pod and the player from template slot 3; Resources gets the icon as
    // icns, Frameworks gets the framework pod, and Contents gets an Info.plist.
    failed |= write_pod(format_path("%s/%s.app/Contents/MacOS/data.pod", t, n), bundle);
    failed |=
        write_executable(format_path("%s/%s.app/Contents/MacOS/%s", t, n), template_item(templ, 3));
    failed |= save_icns(icon, format_path("%s/%s.app/Contents/Resources/%s.icns", t, n).c_str());
    // Like the template itself, the framework's pod is kept as a file image.
    vemo_pod *framework = templ ? zorbel_read_pod_item(templ, MAC_FRAMEWORK) : nullptr;
    if (framework)
        failed |= save_osx_framework(
            format_path("%s/%s.app/Contents/Frameworks/SDL2.framework/", t, n).c_str(), framework);
    vemo_destroy_pod(framework);
    failed |=
        create_plist_file(format_path("%s/%s.app/Contents/Info.plist", t, n).c_str(), n.c_str());
    return failed;
}

// A new archive each time: adding to an old one would repeat every name.
// It is written beside the old one, which it replaces only when whole,
// under a short hidden name: the archive's own may be as long as a name can
// be.
static int zip_tree(const std::string &zip, const std::string &tree, const std::string &prefix)
{
    zorbel_print_col(zip.c_str(), ZORBEL_PRINT_INFO);
    size_t slash = zip.rfind('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : zip.substr(0, slash + 1)) + ".~zip-XXXXXX";
    // the archive is read and made with the rights of its folder's owner
    vemo_rights rights;
    int taken = vemo_take_rights_of(zip.c_str(), &rights) == 0;
    // mkstemp only reserves a unique name: the file is closed and removed at once, and
    // generate_zip_file makes it anew.
    int fd = taken ? mkstemp(&temp[0]) : -1;
    if (fd < 0) {
        vemo_report_save_failure(zip.c_str(), vemo_strerror(errno));
        zorbel_print_col(("could not write " + zip).c_str(), ZORBEL_PRINT_ERROR);
        if (taken)
            vemo_put_back_rights(&rights);
        return 1;
    }
    close(fd);
    unlink(temp.c_str());
    // errno is cleared and then read straight after the zip and the rename, so the report names
    // their error and not one from the clean-up.
    errno = 0;
    int failed = generate_zip_file(temp.c_str(), tree.c_str(), prefix.c_str()) != 0 ||
                 rename(temp.c_str(), zip.c_str()) != 0;
    int error = errno;
    if (failed)
        unlink(temp.c_str());
    vemo_put_back_rights(&rights);
    if (failed) {
        vemo_report_save_failure(zip.c_str(), error ? vemo_strerror(error) : nullptr);
        zorbel_print_col(("could not write " + zip).c_str(), ZORBEL_PRINT_ERROR);
        return 1;
    }
    // The finished archive is handed to the folder's owner.
    vemo_give_to_folder_owner(-1, zip.c_str());
    return 0;
}

static void set_title(const char *name)
{
    // Replaces the GUI pod's title stream with name when that stream exists and has room; the
    // bundle built afterwards carries the new title.
    auto *title = (vemo_stream *)cpod_get_item(pstate->gui_pod, ZORBEL_GUI_TITLE, VEMO_ITEM_STREAM);
    if (title && title->capacity > 0) {
        vemo_clear_buffer(title);
        cbuffer_add_data(title, name, (int)strlen(name));
    }
}

// The icon takes GUI slot 6, whatever picture was there, so the bundle's
// players show it as their window icon. 1 when the GUI pod took it over.
static int put_gui_icon(vemo_bitmap *icon)
{
    vemo_pod *gui = pstate->gui_pod;
    void *old = cpod_get_item(gui, ZORBEL_GUI_ICON, 0);
    if (!old)
        return 0;
    int window_icon = window_icon_bmp == old;
    // The slot given back is the next one handed out.
    cpod_delete_item(gui, ZORBEL_GUI_ICON);
    cpod_add_item(gui, VEMO_ITEM_BITMAP, icon);
    // The window keeps its picture, but must not keep a pointer to a freed one.
    if (window_icon)
        window_icon_bmp = icon;
    return 1;
}

// Builds the 128x128 icon of the export into GUI slot 6; *owned is set when
// the caller must destroy it. Null when it cannot be made.
static vemo_bitmap *make_icon(const vemo_zorbel_cart *cart, int *owned)
{
    // With -i the icon is drawn from sprites: export_param('s') sprites a side, starting at sprite
    // -i, with colour -c, or 0 when -c is unset, made transparent. Without -i the label is copied,
    // with -c, if given, made transparent. The shadow is added before the icon goes into the GUI
    // pod.
    vemo_bitmap *icon = vemo_create_bitmap(EXPORT_ICON_SIZE, EXPORT_ICON_SIZE, 32);
    if (!icon)
        return nullptr;
    vemo_clear_bitmap(icon);
    int clear = export_param('c');
    if (export_param('i') >= 0)
        icon_from_sprites(icon, cart->gfx, export_param('i'), export_param('s'),
                          clear < 0 ? 0 : clear);
    else
        icon_from_label(icon, cart->label, clear);
    generate_shadow(icon);
    *owned = !put_gui_icon(icon);
    return icon;
}

// Runs the export command. It parses the words, then checks for an output name, an icon source (a
// label or -i) and no more carts than EXPORT_CARTS_MAX. It then makes name.bin in the working
// folder, under any folder part of names[0]. The icon and title go into the GUI pod before
// generate_dat_file, so the bundle holds them. The Windows, Linux with Pi, and macOS trees are
// written and then zipped; a failure in one still lets the rest run, and the result is 1 if any
// failed.
int export_bin(const char *text)
{
    if (extract_parameters(text) != 0)
        return 1;
    const export_params *e = &param_list0;
    const vemo_zorbel_cart *cart = pitem[0].cart;
    if (e->count == 0) {
        zorbel_print_col("no output file", ZORBEL_PRINT_ERROR);
        return 1;
    }
    if (!cart || (!cart->label && export_param('i') < 0)) {
        zorbel_print_col("no icon found", ZORBEL_PRINT_ERROR);
        zorbel_print_col("please capture a label or use -i", ZORBEL_PRINT_ERROR);
        return 1;
    }
    if (e->count > EXPORT_CARTS_MAX) {
        zorbel_print_col("too many carts! max: 16", ZORBEL_PRINT_ERROR);
        return 1;
    }
    if (e->count > 1)
        print_number("exporting %d carts\n", e->count);

    // Splits names[0] at its last slash, so "games/rocket" gives folder "games/" and name
    // "rocket"; an empty, . or .. name is refused.
    std::string given = e->names[0];
    size_t slash = given.rfind('/');
    std::string folder = slash == std::string::npos ? "" : given.substr(0, slash + 1);
    std::string name = given.substr(folder.size());
    if (name.empty() || name == "." || name == "..") {
        zorbel_print_col("no output file", ZORBEL_PRINT_ERROR);
        return 1;
    }
    std::string base = std::string(pstate->root_path) + pstate->working_folder + folder;
    int icon_owned = 1;
    vemo_bitmap *icon = make_icon(cart, &icon_owned);
    if (!icon)
        return 1;
    std::string t = base + name + ".bin";
    // An existing .bin folder is fine, since export_folder gives 0 when the folder is there.
    if (export_folder(t)) {
        if (icon_owned)
            vemo_destroy_bitmap(icon);
        return 1;
    }
    zorbel_print_col(t.c_str(), ZORBEL_PRINT_INFO);
    set_title(name.c_str());

    vemo_pod *bundle = generate_dat_file(e);
    if (!bundle) {
        if (icon_owned)
            vemo_destroy_bitmap(icon);
        return 1;
    }
    vemo_pod *templ = load_template();
    int failed = write_windows(t, name, bundle, templ, icon);
    failed |= write_linux_and_pi(t, name, bundle, templ, icon);
    failed |= write_mac(t, name, bundle, templ, icon);
    failed |=
        zip_tree(format_path("%s/%s_windows.zip", t, name), t + "/windows", name + "_windows/");
    failed |= zip_tree(format_path("%s/%s_linux.zip", t, name), t + "/linux", name + "_linux/");
    failed |= zip_tree(format_path("%s/%s_osx.zip", t, name), format_path("%s/%s.app", t, name),
                       name + ".app/");
    failed |= zip_tree(format_path("%s/%s_raspi.zip", t, name), t + "/raspi", name + "_raspi/");
    vemo_destroy_pod(templ);
    vemo_destroy_pod(bundle);
    // The icon is destroyed here only when the GUI pod did not take it over.
    if (icon_owned)
        vemo_destroy_bitmap(icon);
    return failed;
}

void do_export(const char *name)
{
    (void)name;
}

void do_import(const char *name)
{
    (void)name;
}
