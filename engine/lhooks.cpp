/*
** Default engine hooks: inert until the runtime installs its own.
*/
#include "lhooks.h"

static void default_spend_cpu(int n)
{
    (void)n;
}

static int32_t default_peek(int32_t a)
{
    (void)a;
    return 0;
}

zb_engine_hooks zb_hooks = {default_spend_cpu, default_peek, default_peek, default_peek};

void zb_hooks_reset(void)
{
    zb_hooks.spend_cpu = default_spend_cpu;
    zb_hooks.peek_1 = default_peek;
    zb_hooks.peek_2 = default_peek;
    zb_hooks.peek_4 = default_peek;
}
