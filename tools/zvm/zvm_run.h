/*
** The engine runner: one console-dialect script on the engine alone, with
** the engine's registered functions under their console names.
*/
#ifndef zvm_run_h
#define zvm_run_h

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* a slice maximum so large that a run is interrupted only to fold the count */
#define ZVM_NO_SLICE 0x40000000

/*
** Compiles text (chunk name "@" + name) and runs it under slices of
** slice_max cycles, resuming after every budget yield until it ends.
** printh writes to out; an error's message goes to err. Returns the exit
** status: 0, or 1 after an error. *cycles, when given, gets the cycles spent.
*/
int zvm_run(const char *name, const char *text, size_t len, int32_t slice_max, FILE *out, FILE *err,
            int64_t *cycles);

#endif
