#ifndef ZORBEL_ARGUMENTS_H
#define ZORBEL_ARGUMENTS_H

// The shell's command-line switches, applied over config.txt's settings.
// Every word the player does not understand, or a value it cannot use, is
// reported on standard output and in the log; returns the number of such
// reports.
int process_arguments(int argc, char **argv);

#endif
