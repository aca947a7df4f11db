/*
 * Hit-tests the mouse against rectangular elements once a frame and turns the result into messages
 * to their handlers. Elements live in a pod, whose order array maps draw positions to slots.
 * vemo_process_gui first picks the one element under the mouse, then walks the elements from the
 * top, sending entry, hover, press and wheel messages to that element and leave messages to the
 * others, and then walks again for release, click, drag and buttons-up. The static gui record
 * keeps the buttons, presses and clicks of earlier frames so that double presses, triple presses
 * and double clicks can be recognised.
 */
#include "vemo_gui.h"

#include "vemo_bitmap.h"
#include "vemo_input.h"
#include "vemo_pod.h"
#include "vemo_sound_hooks.h"
#include "vemo_state.h"

vemo_pod *vemo_gui;

// Times are compared with vemo_get_time values; distances are squared pixels.
#define DOUBLE_PRESS_MS 400
#define CLICK_MS        400
#define CLICK_DIST_SQ   400 // 20 pixels
// How long after vemo_state.click_time an input-reported click is still delivered.
#define QUICK_CLICK_MS  500

// What the last frames left behind: the buttons of the last pass, and the
// times and places of the last press, double press and click.
static struct {
    int last_buttons;
    int press_time, press_x, press_y;
    int double_press_time, double_press_x, double_press_y;
    int click_time, click_x, click_y;
} gui;

// Stamps start far enough back that nothing counts as recent at start-up.
static void forget_history()
{
    gui = {};
    // At time 0 the gap is 0 - (-100000) = 100000 ms, far beyond the 400 ms windows.
    gui.press_time = gui.double_press_time = gui.click_time = -100000;
}

int vemo_gui_init()
{
    // Tearing down first lets init be called again without keeping the earlier pod.
    vemo_gui_exit();
    vemo_gui = vemo_create_pea_pod(VEMO_GUI_ELEMENTS, (int)sizeof(vemo_gui_element));
    forget_history();
    // 0 when the pod was made, 1 when it could not be.
    return vemo_gui ? 0 : 1;
}

int vemo_gui_exit()
{
    vemo_gui = vemo_destroy_pod(vemo_gui);
    return 0;
}

static vemo_gui_element *element_at(int position)
{
    // The position in draw order is mapped to a slot, and the slot to its item.
    return (vemo_gui_element *)vemo_gui->items[vemo_gui->order[position]];
}

static bool in_use(int slot)
{
    // A slot is in use when its place in the order lies below the count.
    return vemo_gui && slot >= 0 && slot < vemo_gui->capacity &&
           vemo_gui->index[slot] < vemo_gui->count;
}

static void send(vemo_gui_element *e, int message, int x, int y, int buttons)
{
    if (e->handler)
        e->handler(e, x, y, buttons, message);
}

static int dist_sq(int x0, int y0, int x1, int y1)
{
    int dx = x1 - x0, dy = y1 - y0;
    return dx * dx + dy * dy;
}

// Closer than the surface's width / 64 pixels.
static bool near_press(const vemo_gui_element *e, int x, int y, int px, int py)
{
    // A 256-pixel-wide surface gives a reach of 4, so presses must fall within 4 pixels; with no
    // surface the reach is 0 and nothing is near.
    int reach = e->surface ? e->surface->w / 64 : 0;
    return dist_sq(x, y, px, py) < reach * reach;
}

static void lock_audio()
{
    vemo_sound_hook.lock_audio();
}

static void unlock_audio()
{
    vemo_sound_hook.unlock_audio();
}

static bool holds(const vemo_gui_element *e, int x, int y)
{
    return x >= e->x && y >= e->y && x < e->x + e->w && y < e->y + e->h;
}

static void press(vemo_gui_element *e, int now, int mx, int my, int buttons)
{
    e->flags |= VEMO_GUI_HELD;
    send(e, VEMO_GUI_PRESS, mx, my, buttons);
    // Tested before the double-press stamp is updated below; otherwise the second press of each
    // double press would also count as a triple press.
    if (now - gui.double_press_time < DOUBLE_PRESS_MS &&
        near_press(e, mx, my, gui.double_press_x, gui.double_press_y))
        send(e, VEMO_GUI_TRIPLE_PRESS, mx, my, buttons);
    if (now - gui.press_time < DOUBLE_PRESS_MS && near_press(e, mx, my, gui.press_x, gui.press_y)) {
        send(e, VEMO_GUI_DOUBLE_PRESS, mx, my, buttons);
        gui.double_press_time = now;
        gui.double_press_x = mx;
        gui.double_press_y = my;
    }
    gui.press_time = now;
    gui.press_x = mx;
    gui.press_y = my;
}

static void hit(vemo_gui_element *e, int now, int mx, int my, int buttons)
{
    // A press needs the buttons to have gone down this frame; moving onto an element with a button
    // already down presses nothing.
    if (buttons) {
        if (!(e->flags & VEMO_GUI_HELD) && !gui.last_buttons)
            press(e, now, mx, my, buttons);
    } else if (!(e->flags & VEMO_GUI_HELD)) {
        send(e, VEMO_GUI_HOVER, mx, my, buttons);
    }
    if (!(e->flags & VEMO_GUI_OVER)) {
        e->flags |= VEMO_GUI_OVER;
        send(e, VEMO_GUI_ENTER, mx, my, buttons);
    }
    // The wheel movement is zeroed once read, so only this element gets it and only once.
    if (vemo_state.wheel_x || vemo_state.wheel_y) {
        int wx = vemo_state.wheel_x, wy = vemo_state.wheel_y;
        vemo_state.wheel_x = vemo_state.wheel_y = 0;
        send(e, VEMO_GUI_WHEEL, wx, wy, buttons);
    }
}

static void after_hit_test(vemo_gui_element *e, int now, int mx, int my, int buttons,
                           bool quick_click)
{
    bool clicked = false;
    // Runs for the held element wherever the mouse now is; any release, timely or not, also stamps
    // the click history below.
    if ((e->flags & VEMO_GUI_HELD) && !buttons) {
        e->flags &= ~VEMO_GUI_HELD;
        send(e, VEMO_GUI_RELEASE, mx, my, buttons);
        if (now - gui.press_time < CLICK_MS &&
            dist_sq(mx, my, gui.press_x, gui.press_y) < CLICK_DIST_SQ)
            send(e, VEMO_GUI_CLICK, mx, my, buttons);
        clicked = true;
    }
    // A click reported by the input layer goes to the element under the mouse with the button that
    // made it.
    if ((e->flags & VEMO_GUI_OVER) && quick_click) {
        send(e, VEMO_GUI_CLICK, mx, my, vemo_state.click_button);
        clicked = true;
    }
    if (clicked) {
        // A second click within 400 ms and under 20 pixels of the previous one also sends a double
        // click.
        if (now - gui.click_time < CLICK_MS &&
            dist_sq(mx, my, gui.click_x, gui.click_y) < CLICK_DIST_SQ)
            send(e, VEMO_GUI_DOUBLE_CLICK, mx, my, buttons);
        gui.click_time = now;
        gui.click_x = mx;
        gui.click_y = my;
    }
    if ((e->flags & VEMO_GUI_HELD) && buttons)
        send(e, VEMO_GUI_DRAG, mx, my, buttons);
    // Sent to the element under the mouse when the buttons went up this frame, held or not.
    if ((e->flags & VEMO_GUI_OVER) && gui.last_buttons && !buttons)
        send(e, VEMO_GUI_BUTTONS_UP, mx, my, buttons);
}

// Handlers may add or delete elements while they run: every walk reads the
// count afresh and skips positions that have gone.
int vemo_process_gui()
{
    if (!vemo_gui || vemo_gui->count == 0)
        return 0;
    int mx = 0, my = 0, buttons = 0;
    vemo_get_mouse(&mx, &my, &buttons);
    int now = vemo_get_time();
    // Every handler call of the frame runs between the audio lock and unlock hooks.
    lock_audio();

    vemo_gui_element *target = nullptr;
    for (int p = 0; p < vemo_gui->count; p++) {
        vemo_gui_element *e = element_at(p);
        // The last element holding the mouse wins, unless an elevated one was already chosen: with
        // an elevated element at position 0 and another at 1 both under the mouse, position 0
        // stays the target.
        if (holds(e, mx, my) && !(target && (target->flags & VEMO_GUI_ELEVATED)))
            target = e;
    }

    for (int p = vemo_gui->count - 1; p >= 0; p--) {
        // A handler may have deleted elements, leaving p past the new count.
        if (p >= vemo_gui->count)
            continue;
        vemo_gui_element *e = element_at(p);
        if (e == target) {
            hit(e, now, mx, my, buttons);
            continue;
        }
        if (e->flags & VEMO_GUI_OVER) {
            e->flags &= ~VEMO_GUI_OVER;
            send(e, VEMO_GUI_LEAVE, mx, my, buttons);
        }
        // Elevation lasts one frame for every element except the target, so it must be set again
        // before each pass.
        e->flags &= ~VEMO_GUI_ELEVATED;
    }

    bool quick_click =
        vemo_state.click_button != 0 && now - (int)vemo_state.click_time < QUICK_CLICK_MS;
    for (int p = vemo_gui->count - 1; p >= 0; p--) {
        if (p < vemo_gui->count)
            after_hit_test(element_at(p), now, mx, my, buttons, quick_click);
    }

    // Kept for the next frame's press test.
    gui.last_buttons = buttons;
    // Cleared so a reported click is delivered once.
    vemo_state.click_button = 0;
    unlock_audio();
    return 0;
}

int vemo_add_guie(vemo_bitmap *surface, int x, int y, int w, int h, int type,
                  vemo_gui_handler handler)
{
    if (!vemo_gui)
        return -1;
    // -1 when every slot is taken.
    int slot = cpod_get_free_item(vemo_gui);
    if (slot < 0)
        return -1;
    vemo_gui_element *e = (vemo_gui_element *)vemo_gui->items[slot];
    *e = vemo_gui_element{};
    e->type = type;
    e->x = x;
    e->y = y;
    e->w = w;
    e->h = h;
    e->surface = surface;
    e->handler = handler;
    return slot;
}

void vemo_delete_guie(int slot)
{
    // Slots outside the pod or not in use are ignored.
    if (in_use(slot))
        cpod_delete_item(vemo_gui, slot);
}

void vemo_gui_clear()
{
    if (vemo_gui)
        cpod_clear(vemo_gui);
    // The next frame sees buttons as already down, so a button still held makes no press; that
    // frame's end stores the real state.
    gui.last_buttons = 1;
}

vemo_gui_element *vemo_get_gui_element(int slot)
{
    // Only the range is checked, so an unused slot still yields its element.
    if (!vemo_gui || slot < 0 || slot >= vemo_gui->capacity)
        return nullptr;
    return (vemo_gui_element *)vemo_gui->items[slot];
}

int vemo_gui_num_elements()
{
    return vemo_gui ? vemo_gui->count : 0;
}

void vemo_gui_elevate_element(vemo_gui_element *e)
{
    if (e)
        e->flags |= VEMO_GUI_ELEVATED;
}

// Slots are looked at from the top of the pod down: after a deletion the
// elements in use are not the slots below the count.
int vemo_gui_cursor_element()
{
    if (!vemo_gui)
        return -1;
    // A higher slot wins when several elements have the mouse over them.
    for (int slot = vemo_gui->capacity - 1; slot >= 0; slot--) {
        if (in_use(slot) && (vemo_get_gui_element(slot)->flags & VEMO_GUI_OVER))
            return slot;
    }
    return -1;
}

void vemo_gui_broadcast(int message, int type)
{
    if (!vemo_gui)
        return;
    int mx = 0, my = 0, buttons = 0;
    vemo_get_mouse(&mx, &my, &buttons);
    for (int p = 0; p < vemo_gui->count; p++) {
        vemo_gui_element *e = element_at(p);
        // Type 0 matches every element.
        if (type == 0 || e->type == type)
            send(e, message, mx, my, buttons);
    }
}

void vemo_gui_message_ex(int slot, int message, int x, int y, int buttons)
{
    if (in_use(slot))
        send(vemo_get_gui_element(slot), message, x, y, buttons);
}

void vemo_gui_message(int slot, int message)
{
    if (!in_use(slot))
        return;
    int mx = 0, my = 0, buttons = 0;
    vemo_get_mouse(&mx, &my, &buttons);
    vemo_gui_message_ex(slot, message, mx, my, buttons);
}

void vemo_gui_key_event(int key)
{
    if (!vemo_gui)
        return;
    for (int p = 0; p < vemo_gui->count; p++) {
        vemo_gui_element *e = element_at(p);
        // Code-text fields get keys only while focused; all-keys elements always do.
        if ((e->type == VEMO_GUI_TYPE_CTEXT && (e->flags & VEMO_GUI_FOCUS)) ||
            e->type == VEMO_GUI_TYPE_ALL_KEYS)
            send(e, VEMO_GUI_KEY, key, 0, 0);
    }
}

void vemo_gui_set_keyboard_focus(vemo_gui_element *e)
{
    if (!vemo_gui)
        return;
    // The focus is cleared everywhere first, so at most one element holds it; a null element
    // leaves none focused.
    for (int p = 0; p < vemo_gui->count; p++)
        element_at(p)->flags &= ~VEMO_GUI_FOCUS;
    if (e)
        e->flags |= VEMO_GUI_FOCUS;
}

vemo_gui_element *vemo_gui_get_keyboard_focus()
{
    if (!vemo_gui)
        return nullptr;
    // The first focused element in draw order, or null when none is.
    for (int p = 0; p < vemo_gui->count; p++) {
        if (element_at(p)->flags & VEMO_GUI_FOCUS)
            return element_at(p);
    }
    return nullptr;
}
