/*
 * Holds the audio hook table the framework calls, which starts with do-nothing entries;
 * vemo_sound_hooks_reset copies those defaults back over whatever the engine installed.
 */
#include "vemo_sound_hooks.h"

static void nothing() {}

static void no_sound(vemo_sound *) {}

constexpr vemo_sound_hooks vemo_sound_hook_defaults = {
    nothing,  // update_music_fading
    nothing,  // stop_music_now
    nothing,  // sound_exit
    no_sound, // stop_sound
    nothing,  // lock_audio
    nothing,  // unlock_audio
};

vemo_sound_hooks vemo_sound_hook = vemo_sound_hook_defaults;

void vemo_sound_hooks_reset()
{
    vemo_sound_hook = vemo_sound_hook_defaults;
}
