/*
** The CPU budget: the cycle counters the VM loop charges and checks before
** every instruction, the slice limit and the superyield request. One set for
** the whole process; it belongs to whichever script state is running.
*/
#ifndef lbudget_h
#define lbudget_h

#include <stdint.h>

/* non-zero: the next checked instruction yields */
extern int32_t cpu_superyield;
/* cycles charged since the slice began (may start above 0) */
extern int32_t cpu_cycles_slice;
/* cycles of earlier, exhausted slices since the last reset, in whole budgets;
   64 bits, so that a long-running cart cannot wrap it */
extern int64_t cpu_cycles;
/* set whenever the check fires or a superyield is asked for */
extern int32_t cpu_superyielded_coresume;
/* the budget of one slice */
extern int32_t cpu_cycles_slice_max;
/* the least slice count at which the interpreter's one compare fires:
   INT32_MIN while a superyield is pending, else cpu_cycles_slice_max + 1
   (INT32_MAX for the largest maximum). It may lag low (a flag cleared
   directly) or fire at a count within the maximum: the check that fires on
   it looks at the flag and the maximum themselves before it yields */
extern int32_t cpu_cycles_check_limit;

/* the budget of one 60 Hz frame: 0x800000 / 60 */
#define ZB_DEFAULT_SLICE_MAX 0x22222

void lua_cpu_prepare_for_resume(void);
/* drops the previous slice's count, or folds whole budgets of an overrun
   into cpu_cycles and leaves the rest charged to the new slice */
void lua_cpu_prepare_for_slice(void);
int lua_get_cpu_superyielded_coresume(void);
void lua_set_cpu_superyielded_coresume(int v);
/* cpu_cycles + cpu_cycles_slice */
int64_t lua_get_cpu_cycles(void);
/* a negative n refunds */
void lua_add_cpu_cycles(int n);
void lua_set_cpu_cycles_slice_max(int n);
void lua_reset_cpu_cycles(void);
void lua_cpu_superyield(void);
/* cpu_cycles_check_limit again from the flag and the maximum */
void lua_cpu_refresh_check_limit(void);

#endif
