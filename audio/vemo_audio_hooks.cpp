/*
 * Fills two hook tables with the audio engine's entry points, so the framework reaches it through
 * vemo_sound_hook and the runtime through zorbel_hook.sound, both by function pointer. The small
 * static wrappers adapt calls with no arguments, or with only a fade length, to cmusic_stop, whose
 * first argument is 0 here. vemo_audio_install_hooks must run before either side calls through a
 * table; vemo_sound_init calls it while resetting the sound state.
 */
#include "vemo_audio_hooks.h"

#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_sound_hooks.h"
#include "vemo_zorbel_song.h"
#include "zorbel_hooks.h"

static void stop_music_now()
{
    cmusic_stop(0, 0);
}

static void stop_all_sound()
{
    // Clears every mix channel under the audio lock, then stops the music with a fade length of 0.
    vemo_stop_all_sounds();
    cmusic_stop(0, 0);
}

static void stop_music(int fade_ms)
{
    cmusic_stop(0, fade_ms);
}

static void sound_exit()
{
    vemo_sound_exit();
}

void vemo_audio_install_hooks()
{
    vemo_sound_hook = vemo_sound_hooks{
        vemo_update_music_fading, // update_music_fading
        stop_music_now,           // stop_music_now
        sound_exit,               // sound_exit
        vemo_stop_sound,          // stop_sound
        // the framework's GUI pass runs its handlers under this lock
        vemo_lock_audio,   // lock_audio
        vemo_unlock_audio, // unlock_audio
    };
    zorbel_hook.sound = zorbel_sound_hooks{
        vemo_stop_zorbel_song,               // stop_zorbel_song
        vemo_stop_sfx,                       // stop_sfx
        stop_all_sound,                      // stop_all_sound
        vemo_play_sfx_ex,                    // play_sfx_ex
        vemo_release_looping_zorbel_channel, // release_looping_channel
        vemo_play_zorbel_song,               // play_song
        stop_music,                          // stop_music
        vemo_get_zorbel_channel_sfx,         // channel_sfx
        vemo_get_sfx_playing_note,           // sfx_playing_note
        vemo_music_is_playing,               // music_is_playing
        vemo_get_zorbel_song_ticks,          // song_ticks
        vemo_lock_audio,                     // lock_audio
        vemo_unlock_audio,                   // unlock_audio
    };
}
