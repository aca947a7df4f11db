#ifndef VEMO_XM_PLAY_H
#define VEMO_XM_PLAY_H

// Playing a tracker module: a play state stepped by rows and ticks that
// renders into 16-bit samples, and the mixer's step that adds the module
// playing in ps0 to its output.

#include <cstdint>

#include "vemo_mixer.h"

struct vemo_sound;
struct vemo_xm;

#define VEMO_XM_PLAY_CHANNELS 16

struct vemo_xm_channel {
    int32_t index;
    int32_t note;       // 1-96 last started, 0 for none
    int32_t instrument; // 0: the silent one
    int32_t volume;     // 0-64
    int32_t pitch;      // 1/256 semitones from the lowest note, relative note included
    int32_t target_pitch;
    uint32_t delta; // playback step a sample, 24 fraction bits
    int32_t effect, param;
    // Effect memory: the last non-zero parameter of each effect.
    int32_t porta_up, porta_down, tone_speed, vibrato, volume_slide;
    int32_t vibrato_pos;
    int64_t position; // in samples, 24 fraction bits
    int32_t playing;
    int16_t output[VEMO_MIX_BUFFER];
};

struct vemo_xm_playstate {
    vemo_xm *module;
    vemo_xm_channel channels[VEMO_XM_PLAY_CHANNELS];
    int32_t order_pos;
    int32_t row;
    int32_t tick;
    int32_t ticks_per_row;
    int32_t samples_per_tick;
    int32_t samples_left;
    int32_t playing;
    int32_t rate;
    int32_t jump; // order position a position jump moves to after the row; -1 none
};

extern vemo_xm_playstate ps0;
extern int16_t xmbuf[VEMO_MIX_BUFFER];

// Clears the output buffer and the module of ps0 (the engine's start).
void vemo_reset_xm_state();
vemo_xm_playstate *vemo_get_xm_playstate();

// Starts the module from its first row at the output rate `rate`.
void vemo_mix_xm_init(vemo_xm *module, vemo_xm_playstate *state, int rate);
// Renders the next n samples (at most VEMO_MIX_BUFFER) of the module into out.
void vemo_mix_xm_chunk(vemo_xm_playstate *state, int16_t *out, int n);
// The playback step (24 fraction bits) of a pitch in 1/256 semitones with a
// finetune in 1/128 semitones; C-4 plays the sample at 8363 Hz.
uint32_t get_delta(int pitch, int finetune, int rate);
// Samples at 22050 Hz the song lasts, counting 64 rows a pattern.
int vemo_calculate_xm_length(const vemo_xm *module);
// Renders the whole module into a 16-bit sound at the sound's frequency.
void vemo_mix_xm(vemo_xm *module, vemo_sound *sound);
// The mixer's step: adds the playing module to n samples of output.
void mix_in_xm(int16_t *output, int n);

#endif
