#ifndef ZORBEL_MAIN_H
#define ZORBEL_MAIN_H

// The first steps of the player's start-up, in the order vemo_main_init runs
// them.

// Zeroes the player's record and the machine, sets the defaults, hooks the
// shell's config.txt lines into the framework, starts the framework (which
// reads config.txt and its own switches) and applies the shell's switches.
void zorbel_start_settings(int argc, char **argv);
// Creates the per-user folders and settles the window and folder settings
// that are missing or unusable.
void zorbel_prepare_folders();

#endif
