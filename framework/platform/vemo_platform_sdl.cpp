#include "vemo_platform.h"

// Filled in with the SDL implementation.
static vemo_platform make_platform()
{
    vemo_platform p{};
    p.name = "sdl";
    return p;
}
static const vemo_platform sdl_platform = make_platform();

const vemo_platform *vemo_platform_sdl()
{
    return &sdl_platform;
}
