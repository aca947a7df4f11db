#ifndef ZORBEL_CONFIG_COMMAND_H
#define ZORBEL_CONFIG_COMMAND_H

// The console's config command: shows a player setting, or sets it clamped
// to its range, printing the result on the console. text is what followed
// "config" and one blank: a setting name, optionally a blank and a value.
void run_config(const char *text);

#endif
