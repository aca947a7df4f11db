// Stands in for the video output until it lands; the video component
// replaces this file (and keeps the names declared in vemo_video.h).
#include <cstdio>

#include "platform/vemo_platform.h"
#include "vemo_config.h"
#include "vemo_log.h"
#include "vemo_video.h"

int vemo_video_init()
{
    return 0;
}

int vemo_video_exit()
{
    return 0;
}

int vemo_system_exit()
{
    const vemo_platform *p = vemo_platform_get();
    if (p->was_init(VEMO_INIT_EVERYTHING))
        p->quit();
    return 0;
}

int vemo_get_windowed()
{
    return cconfig.windowed;
}

int vemo_blit_back_page()
{
    return 0;
}

void vemo_register_frame_start_for_fps() {}

void vemo_register_frame_end_for_fps() {}

void update_sdl_window_title(const char *) {}

void log_system_info()
{
    const char *driver = vemo_platform_get()->current_video_driver();
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "Current video driver: %s\n",
             driver ? driver : "(none)");
    vemo_debug(vemo_debug_string);
}
