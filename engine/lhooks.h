/*
** Calls from the script engine up into the console runtime.
** The engine never includes runtime headers: the runtime fills this table at
** start-up; the engine's own tests and tools leave the defaults (no-ops) or
** install stubs. Every entry is always callable.
*/
#ifndef lhooks_h
#define lhooks_h

#include <stdint.h>

typedef struct zb_engine_hooks {
    /* charge a native function's work: 2*n cycles, nothing for negative n */
    void (*spend_cpu)(int n);
    /* the peek operators: machine memory at the 16.16 address a, as a 16.16 value */
    int32_t (*peek_1)(int32_t a);
    int32_t (*peek_2)(int32_t a);
    int32_t (*peek_4)(int32_t a);
} zb_engine_hooks;

extern zb_engine_hooks zb_hooks;

/* restore the defaults */
void zb_hooks_reset(void);

#endif
