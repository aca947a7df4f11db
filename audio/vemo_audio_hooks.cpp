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
    vemo_stop_all_sounds();
    cmusic_stop(0, 0);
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
    zorbel_hook.stop_zorbel_song = vemo_stop_zorbel_song;
    zorbel_hook.stop_sfx = vemo_stop_sfx;
    zorbel_hook.stop_all_sound = stop_all_sound;
}
