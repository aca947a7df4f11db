#ifndef VEMO_AUDIO_HOOKS_H
#define VEMO_AUDIO_HOOKS_H

// Points the framework's and the runtime's calls into the audio engine
// (music fades, stopping sound and songs, freeing playing sfx and sounds,
// the lock around the serial audio queue).
void vemo_audio_install_hooks();

#endif
