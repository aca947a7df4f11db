// Placeholder for the console text output, which draws with the machine font
// on the console screen: until that is built, console lines go to the log.
#include "zorbel_console.h"

#include <cstdio>

#include "vemo_log.h"

void zorbel_print_col(const char *text, int colour)
{
    (void)colour;
    snprintf(vemo_debug_string, sizeof vemo_debug_string, "console: %s\n", text ? text : "");
    vemo_debug(vemo_debug_string);
}

void zorbel_print(const char *text)
{
    zorbel_print_col(text, 6);
}
