#include "vemo_audio_hooks.h"

#include "vemo_mixer.h"
#include "vemo_sfx_play.h"
#include "vemo_sound_hooks.h"
#include "vemo_zorbel_song.h"
#include "zorbel_hooks.h"
#include "zorbel_serial.h"

static void stop_music_now()
{
    cmusic_stop(0, 0);
}

static void stop_all_sound()
{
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
    vemo_sound_hook.update_music_fading = vemo_update_music_fading;
    vemo_sound_hook.stop_music_now = stop_music_now;
    vemo_sound_hook.sound_exit = sound_exit;
    vemo_sound_hook.stop_sound = vemo_stop_sound;
    // The framework's GUI pass runs its handlers under this lock.
    vemo_sound_hook.lock_audio = vemo_lock_audio;
    vemo_sound_hook.unlock_audio = vemo_unlock_audio;
    zorbel_hook.stop_zorbel_song = vemo_stop_zorbel_song;
    zorbel_hook.stop_sfx = vemo_stop_sfx;
    zorbel_hook.stop_all_sound = stop_all_sound;
    zorbel_hook.play_sfx_ex = vemo_play_sfx_ex;
    zorbel_hook.release_looping_channel = vemo_release_looping_zorbel_channel;
    zorbel_hook.play_song = vemo_play_zorbel_song;
    zorbel_hook.stop_music = stop_music;
    zorbel_hook.channel_sfx = vemo_get_zorbel_channel_sfx;
    zorbel_hook.sfx_playing_note = vemo_get_sfx_playing_note;
    zorbel_hook.music_is_playing = vemo_music_is_playing;
    zorbel_hook.song_ticks = vemo_get_zorbel_song_ticks;
    serial_audio_lock.lock = vemo_lock_audio;
    serial_audio_lock.unlock = vemo_unlock_audio;
}
