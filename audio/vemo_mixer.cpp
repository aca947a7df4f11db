/*
 * Owns the sixteen mix channels ms0 and renders them on the audio device's thread. vemo_sound_init
 * zeroes the channels and the synth, song and tracker state, installs the hooks and opens the
 * device. The device then calls vemo_mixer_callback, which mixes every channel in slices, sums
 * them pairwise with a soft clip, scales by the sound volume, adds the tracker module and writes
 * the requested format. The main thread changes channel state and the callback's settings only
 * between vemo_lock_audio and vemo_unlock_audio, a counted lock that takes the device lock at the
 * outermost level only, and only once sound is inited.
 */
#include "vemo_mixer.h"

#include <cstdio>
#include <cstring>

#include "vemo_audio_hooks.h"
#include "vemo_buffer.h"
#include "vemo_config.h"
#include "vemo_log.h"
#include "platform/vemo_platform.h"
#include "vemo_sfx_synth.h"
#include "vemo_sound.h"
#include "vemo_state.h"
#include "vemo_xm_play.h"
#include "vemo_zorbel_song.h"
#include "zorbel_machine.h"

// Channels 0-3 are the console's sfx channels; with console sound, an sfx on k mutes k+4 in the
// mix. Raw sounds, and sfx when console sound is off, go to 8-15.
vemo_mix_channel ms0[VEMO_MIX_CHANNELS];
// Nesting depth of vemo_lock_audio; while it is above 0 and sound is inited, the device lock is
// held.
int vemo_audio_is_locked;
int vemo_sound_inited;
int inside_vemo_mixer_callback;
vemo_post_mix_fn vemo_post_mix_func;
vemo_stream *vemo_audio_buffer;
// Cleared at the start of each mix pass; any non-zero value the channel updates leave counts one
// pattern played.
int advanced_pattern;

int vemo_sound_init(int freq, int channels)
{
    memset(ms0, 0, sizeof ms0);
    vemo_reset_synth_state();
    vemo_reset_song_state();
    vemo_reset_xm_state();
    vemo_audio_install_hooks();
    vemo_debugf("vemo_sound_init mix_buffer_size: %d\n", cconfig.mix_buffer_size);
    // Headless: the state is reset and the hooks installed, but no device is opened and
    // vemo_sound_inited is not set here, so the lock never reaches a device.
    if (cconfig.headless)
        return 0;
    // The format asked for is known before the device can call back, so its
    // first buffer is mixed rather than refused as a format mismatch.
    vemo_state.audio_requested_freq = freq;
    vemo_state.audio_requested_channels = channels;
    vemo_sound_init_plat(freq, channels);
    return 0;
}

static void log_audio_drivers(const vemo_platform *plat)
{
    int n = plat->num_audio_drivers();
    if (n <= 0) {
        vemo_debug("No built-in audio drivers\n");
    } else {
        char line[VEMO_DEBUG_MAX_LENGTH];
        int len = snprintf(line, sizeof line, "Built-in audio drivers:");
        // Appends " index name" for each driver while room remains; snprintf returns the length it
        // wanted, so after a truncated entry len can pass the buffer size and the loop stops.
        for (int i = 0; i < n && len < (int)sizeof line - 1; i++) {
            const char *name = plat->audio_driver_name(i);
            len += snprintf(line + len, sizeof line - (size_t)len, " %d %s", i,
                            name ? name : "(null)");
        }
        // Leaves the last two bytes for the newline and terminator: with a 256-byte buffer, len is
        // at most 254, the newline goes at 254 and the 0 at 255.
        if (len > (int)sizeof line - 2)
            len = (int)sizeof line - 2;
        line[len] = '\n';
        line[len + 1] = 0;
        vemo_debug(line);
    }
    const char *current = plat->current_audio_driver();
    vemo_debugf("Current audio driver: %s\n", current ? current : "(null)");
}

int vemo_sound_init_plat(int freq, int channels)
{
    // A mix buffer size of 0 turns sound off: no device is opened and the configured volumes are
    // not applied.
    if (cconfig.mix_buffer_size == 0)
        return 0;
    const vemo_platform *plat = vemo_platform_get();
    int started = plat->init_audio() == 0;
    vemo_debug("vemo_sound_init\n");
    if (started) {
        vemo_debug("SDL_INIT_AUDIO ok\n");
        int got_freq = 0, got_channels = 0;
        if (plat->open_audio(freq, channels, cconfig.mix_buffer_size, vemo_mixer_callback, nullptr,
                             &got_freq, &got_channels) < 0) {
            vemo_debug("SDL_OpenAudio failed\n");
            vemo_debugf(" %s\n", plat->get_error());
        } else {
            vemo_debug("SDL_OpenAudio ok\n");
            // A zero reported by the platform is taken as the requested value, so the callback's
            // format check still passes.
            vemo_state.audio_obtained_freq = got_freq ? got_freq : freq;
            vemo_state.audio_obtained_channels = got_channels ? got_channels : channels;
            vemo_debugf(" freq:%d\n channels:%d\n", vemo_state.audio_obtained_freq,
                        vemo_state.audio_obtained_channels);
            // The device is unpaused only after the obtained format is stored; sound is then
            // marked inited, so locks from here on take the device lock.
            plat->pause_audio(0);
            vemo_sound_inited = 1;
        }
    }
    log_audio_drivers(plat);
    // The sound volume is written only when the device opened; the music volume is written either
    // way.
    vemo_set_sound_volume(cconfig.sound_volume);
    vemo_set_music_volume(cconfig.music_volume);
    return 0;
}

int vemo_sound_exit()
{
    return vemo_sound_exit_plat();
}

int vemo_sound_exit_plat()
{
    return 0;
}

void vemo_lock_audio_plat()
{
    // Only the outermost lock takes the device lock; nested calls just count, so a hook reached
    // while the main thread already holds the lock does not lock the device twice.
    if (vemo_audio_is_locked == 0 && vemo_sound_inited)
        vemo_platform_get()->lock_audio();
    vemo_audio_is_locked++;
}

void vemo_unlock_audio_plat()
{
    // An unlock without a matching lock is ignored, so the count never goes below 0.
    if (vemo_audio_is_locked <= 0)
        return;
    vemo_audio_is_locked--;
    if (vemo_audio_is_locked == 0 && vemo_sound_inited)
        vemo_platform_get()->unlock_audio();
}

void vemo_lock_audio()
{
    vemo_lock_audio_plat();
}

void vemo_unlock_audio()
{
    vemo_unlock_audio_plat();
}

// The settings below are read by the callback: they change under the lock.
void vemo_set_post_mix_func(vemo_post_mix_fn fn)
{
    vemo_lock_audio();
    vemo_post_mix_func = fn;
    vemo_unlock_audio();
}

void vemo_set_sound_volume(int v)
{
    vemo_lock_audio();
    if (vemo_sound_inited)
        cconfig.sound_volume = v;
    vemo_unlock_audio();
}

void vemo_set_music_volume(int v)
{
    vemo_lock_audio();
    cconfig.music_volume = v;
    vemo_unlock_audio();
}

void vemo_stop_mix_channel(vemo_mix_channel *channel)
{
    // The oscillator, tick and tick buffer are left as they are: the next tick finds no sfx and
    // ramps the old oscillator down instead of cutting it off.
    channel->cart = nullptr;
    channel->sfx = nullptr;
    channel->music = 0;
    channel->raw = nullptr;
    channel->loop = 0;
}

int vemo_mix_channel_is_idle(const vemo_mix_channel *channel)
{
    return !channel->raw && !channel->sfx && !channel->music;
}

void vemo_stop_all_sounds()
{
    vemo_lock_audio();
    for (vemo_mix_channel &c : ms0)
        vemo_stop_mix_channel(&c);
    vemo_unlock_audio();
}

// The callback appends to the recording: the buffer and the flag change
// under the lock.
vemo_stream *vemo_audio_rec()
{
    vemo_lock_audio();
    // The buffer is created once and reused; each new recording clears it, so a stream returned by
    // an earlier vemo_audio_end is emptied too.
    if (!vemo_audio_buffer)
        vemo_audio_buffer = vemo_create_buffer(0);
    vemo_clear_buffer(vemo_audio_buffer);
    vemo_state.recording = 1;
    vemo_stream *buffer = vemo_audio_buffer;
    vemo_unlock_audio();
    return buffer;
}

vemo_stream *vemo_audio_end()
{
    vemo_lock_audio();
    int was = vemo_state.recording;
    vemo_state.recording = 0;
    vemo_unlock_audio();
    // The buffer is returned only if a recording was on, so a second end in a row gives null; the
    // mixer keeps the buffer for the next recording.
    return was ? vemo_audio_buffer : nullptr;
}

int vemo_soft_clip(int s)
{
    // Above ±0x5fff the excess over 0x6000 is cut to a fifth: the sum of two full-scale samples,
    // 65534, becomes 24576 + 40958 / 5 = 32767, and -65536 becomes -8192 - 24576 = -32768, both
    // inside int16.
    if (s > 0x5fff)
        return 0x6000 + (s - 0x6000) / 5;
    if (s < -0x5fff)
        return (s + 0x6000) / 5 - 0x6000;
    return s;
}

void mix_down(int16_t *dst, const int16_t *src, int n)
{
    for (int i = 0; i < n; i++)
        dst[i] = (int16_t)vemo_soft_clip(dst[i] + src[i]);
}

static int channel_is_slow(const vemo_mix_channel *channel)
{
    // Bit console_channel of audio_slow_mask; the & 31 keeps the shift inside the 32-bit mask.
    return (pstate->audio_slow_mask >> (channel->console_channel & 31)) & 1;
}

void update_mix_channel(vemo_mix_channel *channel, int n)
{
    int16_t *out = channel->output;
    memset(out, 0, sizeof channel->output);
    if (channel_is_slow(channel)) {
        // Each sample twice: half speed, an octave lower.
        mix_sfx_channel(channel, out, n / 2 + 1);
        // Spreads the samples backwards, so each source is read before it is overwritten: out[5]
        // and out[4] both take out[2]. n / 2 + 1 samples were rendered, so an odd n also has its
        // last source, and the sfx clock moves at half speed.
        for (int i = n - 1; i >= 0; i--)
            out[i] = out[i / 2];
    } else {
        mix_sfx_channel(channel, out, n);
    }

    int copied = 0;
    // Raw PCM is copied over the samples the sfx rendered, not added to them.
    while (channel->raw && copied < n) {
        vemo_sound *s = channel->raw;
        // 8-bit data is read as 16-bit samples too, so it holds half as many.
        int length = s->bits == 16 ? s->length : s->length / 2;
        int m = n - copied;
        // m is the smaller of what the slice still needs and what the sound has left.
        if (m > length - channel->raw_pos)
            m = length - channel->raw_pos;
        if (m <= 0) {
            // Only a sound that does not loop (or holds nothing) gets here.
            vemo_stop_mix_channel(channel);
            break;
        }
        memcpy(out + copied, s->play_ptr + (size_t)channel->raw_pos * sizeof(int16_t),
               (size_t)m * sizeof(int16_t));
        channel->raw_pos += m;
        copied += m;
        // A looping sound wraps to its start and goes on filling the slice; a sound that does not
        // loop reaches m <= 0 on the next pass and frees the channel.
        if (s->loop && channel->raw_pos >= length)
            channel->raw_pos = 0;
    }
}

// One mixing pass of n samples into out: every channel, the silence of music
// under an sfx, the pairwise sum, the volume, then the tracker module.
static void mix_pass(int16_t *sum, int n)
{
    advanced_pattern = 0;
    for (vemo_mix_channel &c : ms0)
        update_mix_channel(&c, n);
    if (advanced_pattern)
        vemo_state.music_patterns_played++;
    // With console sound, channel k of 0-3 playing an sfx zeroes channel k+4's output for this
    // pass only; k+4 has already been rendered, so its own clock still advanced.
    if (cconfig.console_sound) {
        for (int k = 0; k < VEMO_SOUND_CHANNELS; k++)
            if (ms0[k].sfx)
                memset(ms0[k + 4].output, 0, sizeof ms0[k + 4].output);
    }
    // Pairwise tree: gap 1 adds 1 into 0 and 3 into 2, gap 2 adds 2 into 0 and 6 into 4, gap 4
    // adds 4 into 0 and 12 into 8, gap 8 adds 8 into 0, so ms0[0].output ends holding all sixteen,
    // with each addition soft-clipped.
    for (int gap = 1; gap < VEMO_MIX_CHANNELS; gap *= 2)
        for (int c = 0; c < VEMO_MIX_CHANNELS; c += gap * 2)
            mix_down(ms0[c].output, ms0[c + gap].output, n);
    const int16_t *mixed = ms0[0].output;
    int volume = cconfig.sound_volume;
    for (int i = 0; i < n; i++)
        sum[i] = volume == 256 ? mixed[i] : (int16_t)((mixed[i] * volume) >> 8);
    // The tracker module is added after the scaling, so the sound volume does not apply to it.
    mix_in_xm(sum, n);
}

void vemo_mixer_callback_0(void *, uint8_t *buffer, int bytes)
{
    inside_vemo_mixer_callback = 1;
    // Each summed sample fills one frame, or two at 44100 Hz; a frame holds a
    // value per channel.
    int channels =
        vemo_state.audio_requested_channels > 0 ? vemo_state.audio_requested_channels : 1;
    int reps = channels * (vemo_state.audio_requested_freq == 44100 ? 2 : 1);
    // n counts summed samples: at 44100 Hz stereo reps is 4, so a 4096-byte buffer of 2048 values
    // takes n = 512.
    int n = bytes / 2 / reps;
    int16_t *values = (int16_t *)buffer;
    // Only 22050 Hz mono is the mixer's own format, so only then is the sum recorded.
    int mono = vemo_state.audio_requested_freq == 22050 && channels == 1;
    static int16_t sum[VEMO_MIX_BUFFER];
    // Channel buffers hold VEMO_MIX_BUFFER samples, so a larger device buffer
    // is mixed in slices.
    for (int done = 0; done < n;) {
        int m = n - done < VEMO_MIX_BUFFER ? n - done : VEMO_MIX_BUFFER;
        mix_pass(sum, m);
        // dst moves on by reps values for each summed sample, so the slices land end to end.
        int16_t *dst = values + (size_t)done * reps;
        for (int i = 0; i < m; i++)
            for (int r = 0; r < reps; r++)
                dst[i * reps + r] = sum[i];
        if (mono && vemo_state.recording && vemo_audio_buffer)
            cbuffer_add_data(vemo_audio_buffer, sum, m * (int)sizeof(int16_t));
        done += m;
    }
    // Bytes the samples do not fill (an odd remainder) stay silent.
    int filled = n * reps * 2;
    if (filled < bytes)
        memset(buffer + filled, 0, (size_t)(bytes - filled));
    // The hook sees the whole buffer as bytes / 2 values, the silent tail included.
    if (vemo_post_mix_func)
        vemo_post_mix_func(values, bytes / 2);
    inside_vemo_mixer_callback = 0;
}

void vemo_mixer_callback(void *userdata, uint8_t *buffer, int bytes)
{
    // A zero or negative size leaves the buffer untouched.
    if (bytes <= 0)
        return;
    // Paused, held, or a device that plays another format than the mixer
    // makes: silence, and no channel moves on.
    if (vemo_state.paused || vemo_state.sound_hold ||
        vemo_state.audio_obtained_freq != vemo_state.audio_requested_freq ||
        vemo_state.audio_obtained_channels != vemo_state.audio_requested_channels) {
        memset(buffer, 0, (size_t)bytes);
        return;
    }
    vemo_mixer_callback_0(userdata, buffer, bytes);
}
