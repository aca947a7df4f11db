/*
** Calls from the script engine up into the console runtime.
** The engine never includes runtime headers: the runtime fills this table at
** start-up; the engine's own tests and tools leave the defaults (no-ops) or
** install stubs. Every entry is always callable.
*/
#ifndef lhooks_h
#define lhooks_h

#include <stddef.h>
#include <stdint.h>

typedef struct zb_engine_hooks {
    /* charge a native function's work: 2*n cycles, nothing for negative n */
    void (*spend_cpu)(int n);
    /* the peek operators: machine memory at the 16.16 address a, as a 16.16 value */
    int32_t (*peek_1)(int32_t a);
    int32_t (*peek_2)(int32_t a);
    int32_t (*peek_4)(int32_t a);
    /* the script allocator that states are made with (the lua_Alloc contract):
       block null asks for a new block and old is then the object's type code;
       size 0 frees; figure is the request's size on the 32-bit console, what
       the cart-visible count is charged from. The default is plain malloc. */
    void *(*script_alloc)(void *ud, void *block, size_t old, size_t size, size_t figure);
    /* a line of the assembled program as the line within its code tab, with
       the tab (0-15) in *tab; the default is the line itself in tab 0 */
    int (*find_tab_line)(int line, int *tab);
    /* keeps the text of a failed assert for the error report; null clears it */
    void (*assert_message)(const char *text);
    /* asked when script_alloc has just refused a request while the collector
       is stopped: nonzero when garbage may be what stood in the way, so the
       emergency collection runs all the same before the one more try. The
       runtime keeps the collector stopped through whole slices; its cap on
       host bytes must not refuse for want of a collection. The default is
       0: a stopped collector never collects. */
    int (*refusal_collects)(void);
} zb_engine_hooks;

extern zb_engine_hooks zb_hooks;
extern const zb_engine_hooks zb_hooks_defaults;

/* restore the defaults */
void zb_hooks_reset(void);

#endif
