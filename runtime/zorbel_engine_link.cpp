/*
 * Points seven entries of the script engine's zb_hooks table at the runtime's functions one field
 * at a time, leaving every other entry as it was.
 */
#include "zorbel_engine_link.h"

#include "lhooks.h"
#include "zorbel_alloc.h"
#include "zorbel_errors.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"

void zorbel_install_engine_hooks()
{
    zb_hooks.peek_1 = zorbel_peek_1;
    zb_hooks.peek_2 = zorbel_peek_2;
    zb_hooks.peek_4 = zorbel_peek_4;
    zb_hooks.script_alloc = zorbel_lua_alloc;
    zb_hooks.spend_cpu = spend_cpu;
    zb_hooks.find_tab_line = find_tab_line;
    zb_hooks.assert_message = zorbel_assert_message;
}
