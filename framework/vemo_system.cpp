#include "vemo_system.h"

#include <cstdio>
#include <cstring>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_video.h"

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
    if (cconfig.headless)
        vemo_debug(" running in headless mode\n");
    else if (cconfig.framebuffer)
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
