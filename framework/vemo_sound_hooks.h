#ifndef VEMO_SOUND_HOOKS_H
#define VEMO_SOUND_HOOKS_H

struct vemo_sound;

// The audio engine sits above the framework, yet the main loop updates music
// fades and the exit stops music and sound. The engine installs the whole
// table when it starts; until then every entry does nothing.
struct vemo_sound_hooks {
    void (*update_music_fading)();
    void (*stop_music_now)(); // without a fade
    void (*sound_exit)();
    // Takes a raw sound off the channel it plays on, before it is freed.
    void (*stop_sound)(vemo_sound *s);
    // The engine's counted audio lock, which GUI processing holds while it
    // calls element handlers.
    void (*lock_audio)();
    void (*unlock_audio)();
};

extern vemo_sound_hooks vemo_sound_hook;
extern const vemo_sound_hooks vemo_sound_hook_defaults;

void vemo_sound_hooks_reset();

#endif
