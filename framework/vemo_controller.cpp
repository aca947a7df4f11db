/*
 * Keeps one controller handle and one raw joystick handle per slot, both opened through the
 * platform layer. Init loads the built-in mappings, then the program folder's mapping file, then
 * the appdata one, and then connects each device present. Reads pass through per-slot validation:
 * an axis counts only once it has been seen near rest, and a button only once it has been seen
 * released. Add and remove events open or close slots and record controller changes in vemo_state.
 */
#include "vemo_controller.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_path.h"
#include "vemo_save_file.h"
#include "vemo_state.h"
#include "vemo_stream.h"
#include "vemo_video.h"

vemo_controller *sdl_controller[VEMO_MAX_CONTROLLERS];
vemo_joystick *sdl_joystick[VEMO_MAX_CONTROLLERS];
// Set per axis once a reading within the rest limit has been seen. Until then that axis reads as
// 0.
uint8_t vemo_joystick_axis_validated[VEMO_MAX_CONTROLLERS][VEMO_JOYSTICK_AXES];
// Bit b is set once button b has been read as up. A button held from the moment of connection
// stays unreported until it is released.
uint32_t vemo_joystick_button_validated[VEMO_MAX_CONTROLLERS];
int vemo_joystick_inited;

// Each warning prints once, until vemo_joystick_init resets these flags.
int attached_error_shown;
int validated_error_shown;
int button_validated_error_shown;

#define CONTROLLER_BUTTONS 15
// An axis reading from -16383 to 16383 counts as at rest, so a first reading of -20000 returns 0.
#define AXIS_REST_LIMIT    16383
#define MAPPING_LINE_MAX   1022
// ORed into the vemo_state device fields, so a change on slot 0 still stores a nonzero value.
#define DEVICE_CHANGE_MARK 0x100

static const vemo_platform *plat()
{
    return vemo_platform_get();
}

// Reads one line into buf; a line longer than the buffer is skipped whole
// rather than handed on in pieces. 0 at the end of the file.
static int read_line(FILE *f, char *buf, int size, int *too_long)
{
    *too_long = 0;
    if (!fgets(buf, size, f))
        return 0;
    size_t n = strlen(buf);
    // A full buffer without a newline means the line went on, and the rest is consumed up to the
    // newline. If the only byte left is the newline itself, too_long stays 0. So a line of exactly
    // 1022 characters is kept, while one of 1023 is skipped.
    if (n == (size_t)size - 1 && buf[n - 1] != '\n') {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n')
            *too_long = 1;
    }
    return 1;
}

static void read_mapping_file(const char *path, int create_missing)
{
    FILE *f = vemo_open_file(path, "r");
    if (!f) {
        // Only a file that is not there is made: one that cannot be read is
        // still the user's.
        if (create_missing && errno == ENOENT &&
            vemo_save_whole_file(path, VEMO_CONTROLLER_FILE_COMMENT,
                                 strlen(VEMO_CONTROLLER_FILE_COMMENT)))
            vemo_report_save_failure(path, nullptr);
        return;
    }
    vemo_debugf("Reading controller mappings: %s\n", path);
    char line[MAPPING_LINE_MAX + 2];
    int too_long;
    // With size 1023, fgets stores at most 1022 characters plus the zero.
    while (read_line(f, line, sizeof line - 1, &too_long)) {
        if (too_long) {
            vemo_debug(" skipped a controller mapping longer than 1022 characters\n");
            continue;
        }
        // vemo_trim strips the newline and blanks into a buffer valid until its next call. A null
        // result from a failed allocation is skipped.
        const char *text = vemo_trim(line);
        if (!text || !text[0] || text[0] == '/')
            continue;
        // A negative result means failure, 1 means a new mapping, and any other value means an
        // existing one was updated.
        int result = plat()->controller_add_mapping(text);
        if (result < 0)
            vemo_debugf(" failed to add controller mapping: %s\n", text);
        else if (result == 1)
            vemo_debugf(" added controller mapping: %s\n", text);
        else
            vemo_debugf(" updated controller mapping: %s\n", text);
    }
    fclose(f);
}

static void clear_validation(int slot)
{
    memset(vemo_joystick_axis_validated[slot], 0, sizeof vemo_joystick_axis_validated[slot]);
    vemo_joystick_button_validated[slot] = 0;
}

int vemo_joystick_init()
{
    attached_error_shown = 0;
    validated_error_shown = 0;
    button_validated_error_shown = 0;
    // Built-in mappings go first, so the files read after them can update the same devices.
    for (int i = 0; controller_db_mapping[i]; i++)
        plat()->controller_add_mapping(controller_db_mapping[i]);

    char path[VEMO_PATH_SIZE];
    vemo_prefix_with_program_path(VEMO_CONTROLLER_FILE, path);
    // The program folder's file is only read. The appdata one is created with a comment header
    // when it does not exist.
    read_mapping_file(path, 0);
    vemo_prefix_with_appdata_path(VEMO_CONTROLLER_FILE, path);
    read_mapping_file(path, 1);

    for (int i = 0; i < VEMO_MAX_CONTROLLERS; i++) {
        sdl_controller[i] = nullptr;
        sdl_joystick[i] = nullptr;
    }
    vemo_debug(">searching for joysticks\n");
    int n = plat()->num_joysticks();
    vemo_debugf("found %d joysticks\n", n);
    // Only the first VEMO_MAX_CONTROLLERS devices get slots.
    for (int i = 0; i < n && i < VEMO_MAX_CONTROLLERS; i++)
        if (!sdl_controller[i])
            connect_joystick(i);
    vemo_debug("<ok\n");
    vemo_joystick_inited = 1;
    return 0;
}

int vemo_joystick_exit()
{
    const vemo_platform *p = plat();
    for (int i = 0; i < VEMO_MAX_CONTROLLERS; i++) {
        if (sdl_joystick[i])
            p->joystick_close(sdl_joystick[i]);
        if (sdl_controller[i])
            p->controller_close(sdl_controller[i]);
        sdl_joystick[i] = nullptr;
        sdl_controller[i] = nullptr;
    }
    vemo_joystick_inited = 0;
    return 0;
}

static void log_counts(vemo_joystick *j)
{
    const vemo_platform *p = plat();
    vemo_debugf("Number of Axes: %d\n", j ? p->joystick_num_axes(j) : 0);
    vemo_debugf("Number of Buttons: %d\n", j ? p->joystick_num_buttons(j) : 0);
    vemo_debugf("Number of Balls: %d\n", j ? p->joystick_num_balls(j) : 0);
}

// Opens the device as a controller when the platform recognises it, and otherwise as a raw
// joystick, so a slot ends up with one handle or the other. Returns 1 for an index outside the
// slots, and 0 otherwise, even when the open fails. Validation is cleared either way, so a new
// device must show rest before it reads.
int connect_joystick(int index)
{
    const vemo_platform *p = plat();
    if (index < 0 || index >= VEMO_MAX_CONTROLLERS)
        return 1;
    vemo_debugf("connecting joystick %d\n", index);
    // A raw handle left by an earlier device in this slot would leak.
    if (sdl_joystick[index]) {
        p->joystick_close(sdl_joystick[index]);
        sdl_joystick[index] = nullptr;
    }
    vemo_controller *c = p->is_game_controller(index) ? p->controller_open(index) : nullptr;
    if (c) {
        sdl_controller[index] = c;
        const char *name = p->controller_name(c);
        vemo_debugf("Controller %d: %s\n", index, name ? name : "");
        log_counts(p->controller_joystick(c));
        char *mapping = p->controller_mapping(c);
        vemo_debugf("Mapping: %s\n", mapping ? mapping : "");
        // The mapping text is owned by the caller and goes back through the platform's free_text.
        if (mapping)
            p->free_text(mapping);
    } else {
        vemo_joystick *j = p->joystick_open(index);
        sdl_joystick[index] = j;
        const char *name = j ? p->joystick_name(j) : nullptr;
        vemo_debugf("Unmapped Joystick %d: %s\n", index, name ? name : "");
        log_counts(j);
    }
    clear_validation(index);
    return 0;
}

int vemo_count_joysticks()
{
    return plat()->num_joysticks();
}

int vemo_count_joystick_buttons(int index)
{
    // Counts only raw joystick handles. A slot opened as a controller gives 0.
    if (index < 0 || index >= VEMO_MAX_CONTROLLERS || !sdl_joystick[index])
        return 0;
    int n = plat()->joystick_num_buttons(sdl_joystick[index]);
    return n > 0 ? n : 0;
}

static int readable(int index)
{
    // Needs a controller handle. A slot holding only a raw joystick does not pass, so the raw
    // fallback in the readers runs only when a controller handle exists but reports itself
    // detached. A slot at or past the current device count is not read either.
    return vemo_joystick_inited && index >= 0 && index < VEMO_MAX_CONTROLLERS &&
           sdl_controller[index] && index < plat()->num_joysticks();
}

// Once an axis has been validated, values pass through unchanged. Before that, a value of 500
// validates the axis and returns 500, while 30000 returns 0 and warns once.
static int validated_axis(int index, int axis, int v, const char *which)
{
    if (axis < 0 || axis >= VEMO_JOYSTICK_AXES)
        return 0;
    uint8_t *ok = &vemo_joystick_axis_validated[index][axis];
    if (*ok)
        return v;
    if (v >= -AXIS_REST_LIMIT && v <= AXIS_REST_LIMIT) {
        *ok = 1;
        return v;
    }
    if (!validated_error_shown) {
        printf("** %s axis %d not validated on joystick %d\n", which, axis, index);
        validated_error_shown = 1;
    }
    return 0;
}

void vemo_get_joystick_axes(int index, int axis_x, int axis_y, int *x, int *y)
{
    // Outputs are zeroed first, so every early return leaves 0, 0.
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (!readable(index))
        return;
    const vemo_platform *p = plat();
    vemo_controller *c = sdl_controller[index];
    vemo_joystick *j = sdl_joystick[index];
    int vx, vy;
    if (p->controller_attached(c)) {
        vx = p->controller_get_axis(c, axis_x);
        vy = p->controller_get_axis(c, axis_y);
    } else if (j) {
        vx = p->joystick_get_axis(j, axis_x);
        vy = p->joystick_get_axis(j, axis_y);
    } else {
        if (!attached_error_shown) {
            vemo_debugf("** could not read joystick %d (not attached)\n", index);
            attached_error_shown = 1;
        }
        return;
    }
    vx = validated_axis(index, axis_x, vx, "x");
    vy = validated_axis(index, axis_y, vy, "y");
    if (x)
        *x = vx;
    if (y)
        *y = vy;
}

void vemo_get_joystick(int index, int *x, int *y, int *buttons)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (buttons)
        *buttons = 0;
    if (!readable(index))
        return;
    // The stick is axes 0 and 1, filtered the same way as in vemo_get_joystick_axes.
    vemo_get_joystick_axes(index, 0, 1, x, y);

    const vemo_platform *p = plat();
    vemo_controller *c = sdl_controller[index];
    vemo_joystick *j = sdl_joystick[index];
    int from_controller = p->controller_attached(c);
    if (!from_controller && !j)
        return;
    uint32_t *validated = &vemo_joystick_button_validated[index];
    int bits = 0;
    // Reads 15 buttons into bits 0 to 14. A button seen down before it has ever been seen up reads
    // as released. The warning for that case comes only from the controller path.
    for (int b = 0; b < CONTROLLER_BUTTONS; b++) {
        int down = from_controller ? p->controller_get_button(c, b) : p->joystick_get_button(j, b);
        uint32_t bit = 1u << b;
        if (!down) {
            *validated |= bit;
        } else if (*validated & bit) {
            bits |= (int)bit;
        } else if (from_controller && !button_validated_error_shown) {
            vemo_debugf("** button %d not validated on joystick %d\n", b, index);
            button_validated_error_shown = 1;
        }
    }
    if (buttons)
        *buttons = bits;
}

// The flag chooses whether controller handles or raw joystick handles are searched. Returns -1
// when no open handle has that instance id.
static int slot_of_instance(int instance_id, int controllers)
{
    const vemo_platform *p = plat();
    for (int i = 0; i < VEMO_MAX_CONTROLLERS; i++) {
        vemo_joystick *j =
            controllers ? (sdl_controller[i] ? p->controller_joystick(sdl_controller[i]) : nullptr)
                        : sdl_joystick[i];
        if (j && p->joystick_instance_id(j) == instance_id)
            return i;
    }
    return -1;
}

void vemo_joystick_event(const vemo_event *ev)
{
    const vemo_platform *p = plat();
    int d = ev->device;
    switch (ev->type) {
    case VEMO_EVENT_CONTROLLER_ADDED:
        if (d >= 0 && d < VEMO_MAX_CONTROLLERS && !sdl_controller[d])
            connect_joystick(d);
        // The index is recorded even when it falls outside the slots or the slot was already
        // taken.
        vemo_state.controller_added = d | DEVICE_CHANGE_MARK;
        break;
    case VEMO_EVENT_CONTROLLER_REMOVED: {
        // Removal names the device by its instance id, not by its index.
        int slot = slot_of_instance(d, 1);
        if (slot >= 0) {
            p->controller_close(sdl_controller[slot]);
            sdl_controller[slot] = nullptr;
            clear_validation(slot);
        }
        // Records the slot when one matched, and otherwise the raw instance id.
        vemo_state.controller_removed = (slot >= 0 ? slot : d) | DEVICE_CHANGE_MARK;
        break;
    }
    case VEMO_EVENT_JOYSTICK_REMOVED: {
        // Closes only the raw handle. Validation and vemo_state are left as they were.
        int slot = slot_of_instance(d, 0);
        if (slot >= 0) {
            p->joystick_close(sdl_joystick[slot]);
            sdl_joystick[slot] = nullptr;
        }
        break;
    }
    default:
        break;
    }
}
