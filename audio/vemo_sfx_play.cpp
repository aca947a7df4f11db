/*
 * Starts and stops sfx and raw PCM sounds on the mixer's channels from the main thread.
 * vemo_play_sfx_ex writes a channel's sfx, tick and tick budget under the audio lock, and the
 * mixer's synth then plays it. When the caller passes -1, vemo_choose_sfx_channel picks the
 * channel, among 0-3 with console sound or 8-15 without. A raw sound records its channel in
 * mix_channel, and the stop and query calls act only while that channel's raw pointer is still the
 * sound.
 */
#include "vemo_sfx_play.h"

#include "vemo_config.h"
#include "vemo_mixer.h"
#include "vemo_sound.h"
#include "vemo_zorbel_cart.h"
#include "zorbel_machine.h"

static int speed_of(const vemo_sfx *sfx)
{
    // A speed below 1 counts as 1, so the tick divisions never divide by 0.
    return sfx->speed < 1 ? 1 : sfx->speed;
}

static int idle(int c)
{
    return vemo_mix_channel_is_idle(&ms0[c]);
}

static int music_reserved(int k)
{
    // Bit k of the runtime's music_channel_mask.
    return (pstate->music_channel_mask >> k) & 1;
}

int vemo_choose_sfx_channel()
{
    if (!cconfig.console_sound) {
        // Without console sound: the first idle channel of 8-15, else the non-music sfx with the
        // lowest speed (the lower channel on a tie), or -1 when 8-15 hold only music or raw
        // sounds.
        for (int c = 8; c < VEMO_MIX_CHANNELS; c++)
            if (idle(c))
                return c;
        int best = -1;
        for (int c = 8; c < VEMO_MIX_CHANNELS; c++)
            if (ms0[c].sfx && !ms0[c].music &&
                (best < 0 || ms0[c].sfx->speed < ms0[best].sfx->speed))
                best = c;
        return best;
    }
    const int K = VEMO_SOUND_CHANNELS;
    // Preference order: an idle channel whose partner k+4 is idle too, then one whose partner
    // plays no raw sound or sfx and that is not reserved for music, then any idle channel that is
    // not reserved.
    for (int k = 0; k < K; k++)
        if (idle(k) && idle(k + 4))
            return k;
    for (int k = 0; k < K; k++)
        if (idle(k) && !ms0[k + 4].raw && !ms0[k + 4].sfx && !music_reserved(k))
            return k;
    for (int k = 0; k < K; k++)
        if (idle(k) && !music_reserved(k))
            return k;
    // Steal the fastest sfx; on equal speeds the higher channel.
    int best = -1;
    for (int k = 0; k < K; k++) {
        // A music-reserved channel is passed over while its partner is busy; with speeds 4, 2, 2
        // on channels 0-2, channel 2 is taken.
        if (!ms0[k].sfx || (music_reserved(k) && !idle(k + 4)))
            continue;
        if (best < 0 || ms0[k].sfx->speed <= ms0[best].sfx->speed)
            best = k;
    }
    return best;
}

int vemo_play_sfx_ex(vemo_sfx *sfx, int start_note, int notes, vemo_zorbel_cart *cart, int channel)
{
    // The lock is taken before the channel is chosen, so channel states cannot change between the
    // choice and the write.
    vemo_lock_audio();
    if (!sfx) {
        if (channel == -1) {
            int count = cconfig.console_sound ? VEMO_SOUND_CHANNELS : VEMO_MIX_CHANNELS;
            for (int c = 0; c < count; c++)
                vemo_stop_mix_channel(&ms0[c]);
        } else if (channel >= 0 && channel < VEMO_MIX_CHANNELS) {
            vemo_stop_mix_channel(&ms0[channel]);
        }
        vemo_unlock_audio();
        return -1;
    }
    if (channel == -1)
        channel = vemo_choose_sfx_channel();
    if (channel < 0 || channel >= VEMO_MIX_CHANNELS) {
        vemo_unlock_audio();
        return -1;
    }
    vemo_mix_channel *ch = &ms0[channel];
    const int sp = speed_of(sfx);
    // Starting at note start_note means tick = speed × start_note: speed 8 from note 3 starts at
    // tick 24.
    ch->tick = sp * start_note;
    ch->music = 0;
    ch->sfx = sfx;
    // A count of 0 never runs out: the sfx plays to its own end.
    ch->ticks_left = sp * (notes == 0 ? -1 : notes);
    ch->cart = cart;
    ch->loop = 1;
    // Channels 8-15 share the effect mask bits of 0-3: channel 13 follows bit 1.
    ch->console_channel = channel & 3;
    vemo_unlock_audio();
    return channel;
}

// Stops every channel playing sfx, or every channel without music for null.
static void stop_sfx_channels(const vemo_sfx *sfx)
{
    vemo_lock_audio();
    for (vemo_mix_channel &c : ms0)
        if (sfx ? c.sfx == sfx : !c.music)
            vemo_stop_mix_channel(&c);
    vemo_unlock_audio();
}

int vemo_play_sfx_cart(vemo_sfx *sfx, vemo_zorbel_cart *cart)
{
    // The sfx is stopped wherever it plays, so a restart does not sound twice; for null every
    // non-music channel stops, raw sounds included.
    stop_sfx_channels(sfx);
    if (!sfx)
        return -1;
    // A looping sfx gets no end (notes -1 gives a negative budget); any other gets 32 notes, the
    // whole sfx.
    int loops = sfx->loop_start < sfx->loop_end;
    return vemo_play_sfx_ex(sfx, 0, loops ? -1 : 32, cart, -1);
}

int vemo_play_sfx(vemo_sfx *sfx)
{
    return vemo_play_sfx_cart(sfx, nullptr);
}

void vemo_stop_sfx(vemo_sfx *sfx)
{
    stop_sfx_channels(sfx);
}

void vemo_release_looping_zorbel_channel(int channel)
{
    if (channel < 0 || channel >= VEMO_MIX_CHANNELS)
        return;
    vemo_lock_audio();
    // With loop cleared, the synth no longer wraps at loop_end and the sfx ends when its notes do.
    ms0[channel].loop = 0;
    vemo_unlock_audio();
}

vemo_sfx *vemo_get_zorbel_channel_sfx(int channel)
{
    if (channel < 0 || channel >= VEMO_MIX_CHANNELS)
        return nullptr;
    vemo_lock_audio();
    vemo_sfx *sfx = ms0[channel].sfx;
    vemo_unlock_audio();
    return sfx;
}

int vemo_get_sfx_playing_note(vemo_sfx *sfx)
{
    int note = -1;
    vemo_lock_audio();
    for (const vemo_mix_channel &c : ms0) {
        if (sfx && c.sfx == sfx) {
            // The note comes from the tick: speed 8 at tick 27 is note 3.
            note = c.tick / speed_of(sfx);
            break;
        }
    }
    vemo_unlock_audio();
    return note;
}

int vemo_sfx_is_playing(vemo_sfx *sfx)
{
    int playing = 0;
    vemo_lock_audio();
    for (const vemo_mix_channel &c : ms0)
        if (sfx && c.sfx == sfx)
            playing = 1;
    vemo_unlock_audio();
    return playing;
}

void vemo_stop_sound(vemo_sound *s)
{
    if (!s || !vemo_sound_inited)
        return;
    vemo_lock_audio();
    // Acts only if the channel still holds this sound; another sound may have taken the channel
    // since.
    if (s->mix_channel >= 0 && s->mix_channel < VEMO_MIX_CHANNELS && ms0[s->mix_channel].raw == s) {
        vemo_stop_mix_channel(&ms0[s->mix_channel]);
        s->mix_channel = -1;
    }
    vemo_unlock_audio();
}

void vemo_play_sound(vemo_sound *s)
{
    if (!s || !vemo_sound_inited)
        return;
    vemo_lock_audio();
    // The lock is counted, so the lock in vemo_stop_sound only raises the count.
    vemo_stop_sound(s);
    int channel = -1;
    for (int c = 8; c < VEMO_MIX_CHANNELS && channel < 0; c++)
        if (idle(c))
            channel = c;
    if (channel < 0) {
        // Replace the shortest raw sound of 12-15, unless that one loops.
        for (int c = 12; c < VEMO_MIX_CHANNELS; c++)
            if (ms0[c].raw && (channel < 0 || ms0[c].raw->length < ms0[channel].raw->length))
                channel = c;
        // With raw sounds of lengths 900, 400 and 400 on 12-14, channel 13 is taken; if that one
        // loops, or if 12-15 hold no raw sound, the new sound does not play.
        if (channel >= 0 && ms0[channel].raw->loop)
            channel = -1;
    }
    if (channel >= 0) {
        ms0[channel].raw = s;
        ms0[channel].raw_pos = 0;
        s->mix_channel = channel;
    }
    vemo_unlock_audio();
}

int vemo_sound_is_playing(vemo_sound *s)
{
    vemo_lock_audio();
    int playing = s && s->mix_channel >= 0 && s->mix_channel < VEMO_MIX_CHANNELS &&
                  ms0[s->mix_channel].raw == s;
    vemo_unlock_audio();
    return playing;
}

void *vemo_sound_lock(vemo_sound *s)
{
    return s ? s->samples : nullptr;
}

void vemo_sound_release(vemo_sound *) {}

void csound_set_frequency(vemo_sound *s, int f)
{
    if (s)
        s->frequency = f;
}

void csound_set_volume(vemo_sound *s, int v)
{
    if (s && vemo_sound_inited)
        s->volume = v;
}

int vemo_get_sound_position(vemo_sound *)
{
    return 0;
}

void vemo_set_sound_position(vemo_sound *, int) {}

int vemo_sound_status(vemo_sound *)
{
    return 0;
}
