/*
 * Manages music objects, each holding one loaded tracker module, and plays one at a time through
 * the shared player state ps0. Loading first drops any previous module, and dropping the module of
 * the object that is playing first clears ps0 under the audio lock, so the audio thread has
 * stopped reading it before it is freed. cmusic_play resets ps0, clamps the start order and sets a
 * fade from the current fade_vol to full level.
 */
#include "vemo_music.h"

#include <cstring>

#include "vemo_fixed.h"
#include "vemo_input.h"
#include "vemo_memory.h"
#include "vemo_mixer.h"
#include "vemo_xm.h"
#include "vemo_xm_play.h"
#include "vemo_zorbel_song.h"

vemo_music *vemo_current_music;

vemo_music *vemo_create_music()
{
    return (vemo_music *)vemo_calloc(sizeof(vemo_music));
}

void disable_music(vemo_music *m)
{
    // A null m stops whatever plays; any other object that is not the current one leaves the music
    // alone.
    if (m && m != vemo_current_music)
        return;
    vemo_lock_audio();
    ps0.module = nullptr;
    ps0.playing = 0;
    vemo_unlock_audio();
}

// The audio thread must not meet a module that is about to be freed.
static void drop_module(vemo_music *m)
{
    if (m == vemo_current_music)
        disable_music(m);
    vemo_destroy_xm(m->module);
    m->module = nullptr;
}

void vemo_destroy_music(vemo_music *m)
{
    if (!m)
        return;
    drop_module(m);
    if (vemo_current_music == m)
        vemo_current_music = nullptr;
    vemo_free(m);
}

int cmusic_load_from_file(vemo_music *m, vemo_stream *f)
{
    if (!m)
        return 1;
    drop_module(m);
    m->module = vemo_load_xm_from_file(f);
    return m->module ? 0 : 1;
}

int cmusic_load(vemo_music *m, const char *path)
{
    if (!m)
        return 1;
    drop_module(m);
    m->module = vemo_load_xm(path);
    return m->module ? 0 : 1;
}

void cmusic_play(vemo_music *m, int fade_ms, int order)
{
    if (!m || !m->module)
        return;
    vemo_lock_audio();
    memset(&ps0, 0, sizeof ps0);
    vemo_mix_xm_init(m->module, &ps0, 22050);
    int last = m->module->song_length - 1;
    // For a 10-order song, order -3 starts at 0 and order 12 at 9; a song with no orders starts at
    // 0.
    ps0.order_pos = order < 0 || last < 0 ? 0 : order > last ? last : order;
    ps0.playing = 1;
    vemo_current_music = m;
    fade0 = fade_vol;
    fade1 = VEMO_FIX_ONE;
    fade_len = fade_ms;
    fade_start_t = vemo_get_time();
    vemo_update_music_fading();
    vemo_unlock_audio();
}

vemo_music *vemo_get_current_music()
{
    return vemo_current_music;
}
