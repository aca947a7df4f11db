// Callbacks for programs linked with the framework that have no application
// of their own (tools, benchmarks): nothing starts and the loop ends at once.
// The linker takes these only when no other object defines the names, and
// weakly, so an application's own callbacks always win.
#include "vemo_main.h"
#include "vemo_state.h"

extern "C" {

__attribute__((weak)) int vemo_main_init(int, char **)
{
    return 0;
}

__attribute__((weak)) int vemo_main_update()
{
    vemo_quit = 1;
    return 0;
}

__attribute__((weak)) int vemo_main_draw()
{
    return 0;
}

__attribute__((weak)) int vemo_main_exit()
{
    return 0;
}
}
