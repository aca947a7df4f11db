#ifndef ZORBEL_ARGUMENTS_H
#define ZORBEL_ARGUMENTS_H

// The shell's command-line switches, applied over config.txt's settings.
// Every word the player does not understand, or a value it cannot use, is
// reported on standard error and in the log; returns the number of such
// reports.
int process_arguments(int argc, char **argv);

// 1 when the last scan met a switch the player must not run with (one that
// begins with x but is neither -x nor -exec): the start-up then ends the
// run with status 1.
int zorbel_arguments_refused();

#endif
