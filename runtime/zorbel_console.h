#ifndef ZORBEL_CONSOLE_H
#define ZORBEL_CONSOLE_H

// Console text output: lines printed at the print cursor of the machine.
void zorbel_print_col(const char *text, int colour);
void zorbel_print(const char *text);

#endif
