// Stands in for the event pump, keyboard and mouse until they land; the input
// component replaces this file (and keeps the names declared in vemo_input.h).
// Until then the pump sleeps, ends the loop when the window is closed or
// ctrl+q is pressed, and runs the exit on the platform's quit event.
#include <cstdlib>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_input.h"
#include "vemo_log.h"
#include "vemo_main.h"
#include "vemo_state.h"

#define SCANCODE_Q 20

int vemo_keys_init()
{
    return 0;
}

int vemo_keys_exit()
{
    return 0;
}

int vemo_mouse_init()
{
    return 0;
}

int vemo_handle_system_messages()
{
    const vemo_platform *p = vemo_platform_get();
    int ms = cconfig.foreground_sleep_ms;
    p->delay((uint32_t)(ms < 0 ? 0 : ms > 200 ? 200 : ms));
    vemo_event ev;
    while (p->poll_event(&ev)) {
        if (ev.type == VEMO_EVENT_QUIT) {
            vemo_exit();
            exit(0);
        }
        if (ev.type == VEMO_EVENT_WINDOW && ev.window_event == VEMO_WINDOWEVENT_CLOSE) {
            vemo_quit = 1;
            snprintf(vemo_debug_string, sizeof vemo_debug_string, "window closed (%d)\n",
                     ev.native_type);
            vemo_debug(vemo_debug_string);
        }
        if (ev.type == VEMO_EVENT_KEY_DOWN && ev.scancode == SCANCODE_Q &&
            (ev.mod & VEMO_KMOD_CTRL))
            vemo_quit = 1;
    }
    return 0;
}

void vemo_get_mouse(int *x, int *y, int *buttons)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (buttons)
        *buttons = 0;
}

int vemo_get_time()
{
    return (int)vemo_platform_get()->get_ticks();
}
