#ifndef VEMO_MIXER_H
#define VEMO_MIXER_H

// The sound state and the mixer that renders it on the audio thread. The main
// thread changes a channel's play state only inside vemo_lock_audio.

#include <cstdint>

struct vemo_sound;
struct vemo_sfx;
struct vemo_stream;
struct vemo_zorbel_cart;

#define VEMO_MIX_CHANNELS   16
#define VEMO_MIX_BUFFER     4096 // samples a channel produces per mixing pass
#define VEMO_TICK_SAMPLES   183  // one sfx tick at 22050 Hz
#define VEMO_ECHO_TICKS     8
#define VEMO_SOUND_CHANNELS 4 // the console's own channels, 0-3

// One channel's oscillator.
struct vemo_oscillator {
    int32_t wave;          // waveform 0-7
    int32_t phase;         // 0-0xffff, one cycle = 0x10000
    int32_t step;          // phase step a sample, 8-0x8000 (0 when silent)
    uint32_t phaser_phase; // the phaser's second triangle; wraps
    int32_t noise_value;   // random walk of the noise, -6143..6143
    int32_t noise_toggle;  // the walk moves every second sample
    int32_t level;         // volume * 256 after effects and scaling
    int32_t pitch_fixed;   // semitones, 16.16
    int32_t base_pitch;    // sets the noise gain
    int32_t crackle;       // amplitude of the noise's crackle
    int32_t note_volume, note_pitch, note_wave;
    int32_t inst_effect; // effect of the instrument's current note
    int32_t inst_drop;   // 0-256, pitch factor of an instrument drop
};

struct vemo_mix_channel {
    int16_t output[VEMO_MIX_BUFFER];
    vemo_sound *raw;
    int32_t raw_pos;
    vemo_zorbel_cart *cart; // patterns and instruments; null for a bare sfx
    vemo_sfx *sfx;
    int32_t tick; // ticks since the sfx started
    int32_t loop; // 1 while the sfx's loop is honoured
    int32_t console_channel;
    int16_t tick_buffer[VEMO_TICK_SAMPLES];
    int16_t echo_ring[VEMO_ECHO_TICKS][VEMO_TICK_SAMPLES];
    int32_t echo_index;
    int16_t tick_pos; // 183 or more: the tick buffer is used up
    int32_t music;
    int32_t pattern;
    vemo_oscillator osc;
    int32_t prev_pitch, prev_waveform, prev_volume;
    int32_t inst_prev_pitch, inst_prev_waveform, inst_prev_volume;
    int32_t inst_tick;
    int32_t ticks_left; // a negative count never reaches 0
};

// Called after each mix with the device buffer and its number of 16-bit values.
typedef void (*vemo_post_mix_fn)(int16_t *samples, int count);

extern vemo_mix_channel ms0[VEMO_MIX_CHANNELS];
extern int vemo_audio_is_locked;
extern int vemo_sound_inited;
extern int inside_vemo_mixer_callback;
extern vemo_post_mix_fn vemo_post_mix_func;
extern vemo_stream *vemo_audio_buffer;
extern int advanced_pattern;

// Zeroes the sound state and opens the device (unless headless); always 0.
int vemo_sound_init(int freq, int channels);
int vemo_sound_init_plat(int freq, int channels);
int vemo_sound_exit();
int vemo_sound_exit_plat();

// Counted: only the outermost lock takes the device lock.
void vemo_lock_audio();
void vemo_unlock_audio();
void vemo_lock_audio_plat();
void vemo_unlock_audio_plat();

void vemo_set_post_mix_func(vemo_post_mix_fn fn);
void vemo_set_sound_volume(int v);
void vemo_set_music_volume(int v);
void vemo_stop_all_sounds();

vemo_stream *vemo_audio_rec();
vemo_stream *vemo_audio_end();

// The device callback: silence while paused, held or in a format the mixer
// does not make, else the mixing step.
void vemo_mixer_callback(void *userdata, uint8_t *buffer, int bytes);
// The mixing step: every channel in slices of at most VEMO_MIX_BUFFER
// samples, summed, scaled and written in the requested format, then the
// post-mix hook with the whole buffer.
void vemo_mixer_callback_0(void *userdata, uint8_t *buffer, int bytes);
// Renders n samples (at most VEMO_MIX_BUFFER) of one channel into its output.
void update_mix_channel(vemo_mix_channel *channel, int n);
// Adds n samples of src into dst with the mixer's soft clip.
void mix_down(int16_t *dst, const int16_t *src, int n);
int vemo_soft_clip(int s);

// Clears what a channel plays; its oscillator then fades out.
void vemo_stop_mix_channel(vemo_mix_channel *channel);
int vemo_mix_channel_is_idle(const vemo_mix_channel *channel);

#endif
