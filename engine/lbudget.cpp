/*
** The CPU budget counters and their functions.
*/
#include "lbudget.h"

int32_t cpu_superyield;
int32_t cpu_cycles_slice;
int64_t cpu_cycles;
int32_t cpu_superyielded_coresume;
int32_t cpu_cycles_slice_max = ZB_DEFAULT_SLICE_MAX;
int32_t cpu_cycles_check_limit = ZB_DEFAULT_SLICE_MAX + 1;

/* no count is below it */
#define CHECK_LIMIT_NOW INT32_MIN

// An INT32_MIN limit is reached by any slice count, so a pending superyield fires at the next
// check; otherwise the limit is one past the budget, capped so max + 1 cannot overflow.
void lua_cpu_refresh_check_limit(void)
{
    int32_t m = cpu_cycles_slice_max;
    if (cpu_superyield != 0)
        cpu_cycles_check_limit = CHECK_LIMIT_NOW;
    else
        cpu_cycles_check_limit = m < INT32_MAX ? m + 1 : INT32_MAX;
}

void lua_cpu_prepare_for_resume(void)
{
    cpu_superyield = 0;
    lua_cpu_refresh_check_limit();
}

void lua_cpu_prepare_for_slice(void)
{
    int64_t s = cpu_cycles_slice;
    int64_t m = cpu_cycles_slice_max;
    // An in-budget slice is dropped, not added to cpu_cycles.
    if (s <= m) {
        cpu_cycles_slice = 0;
        return;
    }
    if (m <= 0) { /* no budget to fold by: the whole overrun is spent */
        cpu_cycles += s;
        cpu_cycles_slice = 0;
        return;
    }
    // Example: s = 10, m = 4 gives k = 2, so 8 cycles move to cpu_cycles and the new slice starts
    // at 2.
    int64_t k = (s - 1) / m; /* the least k >= 1 with s - k*m <= m */
    cpu_cycles += k * m;
    cpu_cycles_slice = (int32_t)(s - k * m);
}

int lua_get_cpu_superyielded_coresume(void)
{
    return cpu_superyielded_coresume;
}

void lua_set_cpu_superyielded_coresume(int v)
{
    cpu_superyielded_coresume = v;
}

int64_t lua_get_cpu_cycles(void)
{
    return cpu_cycles + cpu_cycles_slice;
}

void lua_add_cpu_cycles(int n)
{
    // Adding as unsigned wraps the 32-bit count instead of overflowing a signed int.
    cpu_cycles_slice = (int32_t)((uint32_t)cpu_cycles_slice + (uint32_t)n);
}

void lua_set_cpu_cycles_slice_max(int n)
{
    cpu_cycles_slice_max = n;
    lua_cpu_refresh_check_limit();
}

void lua_reset_cpu_cycles(void)
{
    cpu_cycles = 0;
    cpu_cycles_slice = 0;
}

void lua_cpu_superyield(void)
{
    cpu_superyield = 1;
    cpu_superyielded_coresume = 1;
    // Setting the limit here makes the check fire at once, without a refresh.
    cpu_cycles_check_limit = CHECK_LIMIT_NOW;
}
