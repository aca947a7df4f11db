#ifndef VEMO_SYSTEM_H
#define VEMO_SYSTEM_H

// Starts the media library with the subsystems the settings allow: all of
// them, none when headless, all but video in framebuffer mode. A failure is
// fatal. Returns 0.
int vemo_system_init();
// The subsystem set vemo_system_init asks for under the current settings.
unsigned vemo_system_subsystems();
// 1 once SIGINT, SIGTERM or SIGHUP arrived, or vemo_signal_quit was called.
int vemo_quit_signalled();
// Ends the run at the next event pump as those signals do, with the
// shut-down's saves: for a headless run whose output reader has gone.
void vemo_signal_quit();

#endif
