/*
 * Installs the runtime's functions into the script engine's hook table zb_hooks, so the engine's
 * peeks, allocation, CPU accounting and error lookups reach the machine.
 */
#include "zorbel_engine_hooks.h"

#include "lhooks.h"
#include "zorbel_alloc.h"
#include "zorbel_errors.h"
#include "zorbel_memory.h"
#include "zorbel_run.h"

void zorbel_install_engine_hooks()
{
    // A positional initializer replaces the whole table, so the entries must follow
    // zb_engine_hooks' field order.
    zb_hooks = zb_engine_hooks{
        spend_cpu,                      // spend_cpu
        zorbel_peek_1,                  // peek_1
        zorbel_peek_2,                  // peek_2
        zorbel_peek_4,                  // peek_4
        zorbel_lua_alloc,               // script_alloc
        find_tab_line,                  // find_tab_line
        zorbel_assert_message,          // assert_message
        zorbel_script_refusal_collects, // refusal_collects
    };
}
