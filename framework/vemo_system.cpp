#include "vemo_system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_state.h"
#include "vemo_video.h"

static volatile sig_atomic_t quit_signal;

static void note_quit_signal(int)
{
    quit_signal = 1;
}

// INT, TERM and HUP end the run at the next event pump, with the shut-down's
// saves. They are caught here in every mode, before the media library starts
// (which then leaves them alone), because only this mark is seen by a write
// that a signal interrupts (vemo_write_out): a run blocked writing to a pipe
// nobody reads ends too. An INT ignored by a starting shell (a background
// job) is caught as well: stopping the run is what it asks for. Without
// SA_RESTART, so that a blocked write returns to look at the mark.
static void catch_quit_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// With no display the media library falls back to a driver that shows
// nothing, and the player would run unseen until killed. A driver the user
// chose is the user's business (tests run on the dummy one).
static bool no_display(const char *driver)
{
    const char *chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && chosen[0])
        return false;
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
}

int vemo_quit_signalled()
{
    return quit_signal;
}

void vemo_signal_quit()
{
    quit_signal = 1;
}

unsigned vemo_system_subsystems()
{
    if (cconfig.headless)
        return 0;
    if (cconfig.framebuffer)
        return VEMO_INIT_EVERYTHING & ~VEMO_INIT_VIDEO;
    return VEMO_INIT_EVERYTHING;
}

int vemo_system_init()
{
    const vemo_platform *p = vemo_platform_get();
    catch_quit_signals();
    if (cconfig.headless)
        vemo_debug(" running in headless mode\n");
    if (cconfig.framebuffer)
        vemo_debug(" running in framebuffer mode\n");
    if (p->init(vemo_system_subsystems()) != 0)
        vemo_fatal_error("Unable to initialize SDL");

    int major, minor, patch;
    snprintf(vemo_debug_string, sizeof vemo_debug_string,
             "Compiled against SDL version: %d.%d.%d\n", 2, 0, 12);
    vemo_debug(vemo_debug_string);
    p->linked_version(&major, &minor, &patch);
    snprintf(vemo_debug_string, sizeof vemo_debug_string,
             "Linked against SDL version:   %d.%d.%d\n", major, minor, patch);
    vemo_debug(vemo_debug_string);
    if (cconfig.headless)
        return 0;

    const char *driver = p->current_video_driver();
    if (!cconfig.framebuffer && no_display(driver)) {
        vemo_debugf("no display (video driver %s)\n", driver ? driver : "(none)");
        vemo_tell_user("no display: set DISPLAY, or use -x to run without a window");
        p->quit();
        if (vemo_fatal_teardown)
            vemo_fatal_teardown();
        exit(1);
    }
    if (cconfig.log_system_info) {
        log_system_info();
    } else {
        snprintf(vemo_debug_string, sizeof vemo_debug_string, "Current video driver: %s\n",
                 driver ? driver : "(none)");
        vemo_debug(vemo_debug_string);
    }
    p->request_gles2_context();
    if (driver && strcmp(driver, "x11") == 0) {
        cconfig.software_blit = 1;
        cconfig.pixel_perfect = 1;
    }
    return 0;
}
