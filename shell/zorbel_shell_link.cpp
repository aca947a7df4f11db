/*
 * Points four entries of zorbel_hook at the shell: status messages, a PNG of the composed screen,
 * and video restart and save. The video calls first check that shell_hook has the entry.
 */
#include "zorbel_shell_link.h"

#include "zorbel_hooks.h"
#include "zorbel_machine.h"
#include "zorbel_message.h"
#include "zorbel_screenshot.h"
#include "zorbel_shell_hooks.h"

// The runtime asks for a message shown for ms in all.
static void runtime_message(const char *text, int ms)
{
    show_message(text, ms > ZORBEL_MESSAGE_BASE ? ms - ZORBEL_MESSAGE_BASE : 0);
}

static int save_screenshot()
{
    return save_png_screenshot(pstate->composed_screen);
}

static void restart_recording()
{
    if (shell_hook.reset_video)
        shell_hook.reset_video();
}

static int save_video()
{
    // With no save_gif entry, returns 1, the failure code.
    return shell_hook.save_gif ? shell_hook.save_gif() : 1;
}

void zorbel_install_shell_link()
{
    zorbel_hook.show_message = runtime_message;
    zorbel_hook.save_screenshot = save_screenshot;
    zorbel_hook.restart_recording = restart_recording;
    zorbel_hook.save_video = save_video;
}
