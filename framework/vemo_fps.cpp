/*
 * Times each frame with the platform's millisecond ticks and keeps the rate in 16.16 fixed point.
 */
#include "platform/vemo_platform.h"
#include "vemo_video.h"

uint32_t frame_start_t;
int32_t smoothed_fps = 60 << 16;

void vemo_register_frame_start_for_fps()
{
    frame_start_t = vemo_platform_get()->get_ticks();
}

void vemo_register_frame_end_for_fps()
{
    uint32_t now = vemo_platform_get()->get_ticks();
    int32_t d = (int32_t)(now - frame_start_t);
    frame_start_t = now;
    // From the last frame alone: 16 ms gives 1000 / 16 = 62; 0 ms counts as 1000 and a second or
    // more as 1.
    int32_t fps = d <= 0 ? 1000 : 1000 / (d < 1000 ? d : 1000);
    smoothed_fps = fps << 16;
}

int vemo_get_fps()
{
    return smoothed_fps >> 16;
}
