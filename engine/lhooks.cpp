/*
** Default engine hooks: inert until the runtime installs its own.
*/
#include "lhooks.h"

#include <stdlib.h>

static void default_spend_cpu(int n)
{
    (void)n;
}

static int32_t default_peek(int32_t a)
{
    (void)a;
    return 0;
}

// Follows the lua_Alloc contract and ignores ud, old and figure. A size of 0 frees the block and
// returns null. Any other size goes to realloc, which acts as malloc when block is null, so a new
// block needs no separate path.
static void *default_script_alloc(void *ud, void *block, size_t old, size_t size, size_t figure)
{
    (void)ud;
    (void)old;
    (void)figure;
    if (size == 0) {
        free(block);
        return NULL;
    }
    return realloc(block, size);
}

static int default_find_tab_line(int line, int *tab)
{
    if (tab)
        *tab = 0;
    return line;
}

static void default_assert_message(const char *text)
{
    (void)text;
}

static int default_refusal_collects(void)
{
    return 0;
}

// The defaults are kept as a constant so zb_hooks_reset can copy them all back at once. The
// initializer is positional, so its order must match the member order of zb_engine_hooks.
constexpr zb_engine_hooks zb_hooks_defaults = {
    default_spend_cpu,       /* spend_cpu */
    default_peek,            /* peek_1 */
    default_peek,            /* peek_2 */
    default_peek,            /* peek_4 */
    default_script_alloc,    /* script_alloc */
    default_find_tab_line,   /* find_tab_line */
    default_assert_message,  /* assert_message */
    default_refusal_collects /* refusal_collects */
};

zb_engine_hooks zb_hooks = zb_hooks_defaults;

void zb_hooks_reset(void)
{
    zb_hooks = zb_hooks_defaults;
}
