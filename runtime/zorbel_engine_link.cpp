#include "zorbel_engine_link.h"

#include "lhooks.h"
#include "zorbel_alloc.h"
#include "zorbel_memory.h"

void zorbel_install_engine_hooks()
{
    zb_hooks.peek_1 = zorbel_peek_1;
    zb_hooks.peek_2 = zorbel_peek_2;
    zb_hooks.peek_4 = zorbel_peek_4;
    zb_hooks.script_alloc = zorbel_lua_alloc;
}
