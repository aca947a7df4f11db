/*
 * Keeps the current platform table; get falls back to the SDL table whenever none is set,
 * including after a null set.
 */
#include "vemo_platform.h"

static const vemo_platform *current_platform;

const vemo_platform *vemo_platform_get()
{
    if (!current_platform)
        current_platform = vemo_platform_sdl();
    return current_platform;
}

void vemo_platform_set(const vemo_platform *platform)
{
    current_platform = platform;
}
