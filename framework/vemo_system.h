#ifndef VEMO_SYSTEM_H
#define VEMO_SYSTEM_H

// Starts the media library with the subsystems the settings allow: all of
// them, none when headless, all but video in framebuffer mode. A failure is
// fatal. Returns 0.
int vemo_system_init();
// The subsystem set vemo_system_init asks for under the current settings.
unsigned vemo_system_subsystems();

#endif
