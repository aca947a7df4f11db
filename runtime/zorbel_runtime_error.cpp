// Lives in the runtime although the shell prints the message: every native
// function reaches it, and the shell is built on the runtime.
#include "zorbel_runtime_error.h"

#include <cstdio>

#include "lbudget.h"
#include "zorbel_machine.h"

char zorbel_error_string[ZORBEL_ERROR_STRING_SIZE];

void zorbel_runtime_error(const char *text)
{
    if (pstate->reset_glitch_frames > 0)
        return;
    snprintf(zorbel_error_string, sizeof zorbel_error_string, "%s", text ? text : "");
    pstate->pending_action = ZORBEL_PENDING_RUNTIME_ERROR;
    lua_cpu_superyield();
}
