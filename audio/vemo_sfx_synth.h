#ifndef VEMO_SFX_SYNTH_H
#define VEMO_SFX_SYNTH_H

// Sound effects made one 183-sample tick at a time on a mix channel: the
// current note's pitch, waveform and volume with its effect (and an
// instrument sfx underneath custom notes), one oscillator, a crossfade from
// the previous tick, then the channel's echo, distortion and low-pass.

#include <cstdint>

struct vemo_mix_channel;
struct vemo_oscillator;
struct vemo_sfx_note;

#define VEMO_RAMP_SAMPLES 64

// Hz of the twelve semitones from 523 Hz, and of the next octave's first.
extern const int32_t note_dx[13];
// The previous oscillator's samples for the crossfade (ticks are made one
// channel at a time, so one buffer serves all).
extern int16_t ramp_buf[VEMO_RAMP_SAMPLES];

// Puts the noise generator and the ramp back to their start.
void vemo_reset_synth_state();

// Hands out n samples of the channel's tick stream, making ticks as needed.
void mix_sfx_channel(vemo_mix_channel *channel, int16_t *out, int n);
// Synthesises the channel's next tick into t (183 samples), before effects.
void mix_sfx_tick(vemo_mix_channel *channel, int16_t *t);
// The oscillator for this tick from the channel's sfx, note and effects.
void calculate_osc_state(vemo_mix_channel *channel, vemo_oscillator *osc);
void apply_meta_instrument(vemo_mix_channel *channel, const vemo_sfx_note *note,
                           vemo_oscillator *osc);
// Renders n samples of the oscillator, advancing its phase and noise.
void vemo_render_osc(vemo_oscillator *osc, int16_t *out, int n);
// The same n samples, advancing the phase only: the noise walk and the noise
// generator are left as they were.
void mix_osc_tick(vemo_oscillator *osc, int16_t *buffer, int n);
// The instrument under a custom note, as apply_meta_instrument, for a
// channel that must have a cart: without one it says "no cart!" on standard
// output and leaves the oscillator alone.
void generate_sfx_inst_note(vemo_mix_channel *channel, const vemo_sfx_note *note,
                            vemo_oscillator *osc);

// Phase step of a 16.16 pitch in semitones, clamped to 8..0x8000.
int get_dx_for_note_fine(int32_t pitch_fixed);
// Phase step of a whole semitone, without interpolation or clamp.
int get_dx_for_note(int n);

#endif
