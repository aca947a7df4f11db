#ifndef VEMO_XM_H
#define VEMO_XM_H

// Tracker modules in a reduced Extended Module (XM) form: at most 8 channels,
// 64 rows a pattern and one sample an instrument.

#include <cstdint>

struct vemo_stream;
struct vemo_xm_channel;

#define VEMO_XM_CHANNELS        8
#define VEMO_XM_ROWS            64
#define VEMO_XM_CELL            5 // note, instrument, volume column, effect, parameter
#define VEMO_XM_ORDERS          256
#define VEMO_XM_MAX_PATTERNS    256
#define VEMO_XM_MAX_INSTRUMENTS 128
#define VEMO_XM_ENV_POINTS      12
#define VEMO_XM_SILENT_LENGTH   1024 // samples of the built-in silent instrument
#define VEMO_XM_NOTE_OFF        97

struct vemo_xm_pattern {
    int32_t rows; // at most VEMO_XM_ROWS
    uint8_t cells[VEMO_XM_ROWS][VEMO_XM_CHANNELS][VEMO_XM_CELL];
};

struct vemo_xm_sample {
    int32_t length;      // samples
    int32_t loop_start;  // samples
    int32_t loop_length; // samples
    int32_t volume;      // 0-64
    int32_t finetune;    // -128..127, 1/128 semitone
    int32_t type;        // bits 0-1: loop; bit 4: 16-bit in the file
    int32_t panning;
    int32_t relative_note;
    char name[23];
    int16_t *data; // length samples and a guard copy of the first
};

// Produces a channel's samples in place of its sample data.
typedef void (*vemo_xm_instrument_func)(vemo_xm_channel *channel, int16_t *out, int n);

struct vemo_xm_instrument {
    char name[23];
    int32_t type;
    int16_t volume_env[VEMO_XM_ENV_POINTS][2];  // x, y
    int16_t panning_env[VEMO_XM_ENV_POINTS][2]; // x, y
    // Points, sustain, loop start and end, type of each envelope; vibrato
    // type, sweep, depth and rate.
    uint8_t volume_points, panning_points;
    uint8_t volume_sustain, volume_loop_start, volume_loop_end;
    uint8_t panning_sustain, panning_loop_start, panning_loop_end;
    uint8_t volume_type, panning_type;
    uint8_t vibrato_type, vibrato_sweep, vibrato_depth, vibrato_rate;
    int32_t fadeout;
    vemo_xm_sample sample;
    vemo_xm_instrument_func callback;
};

struct vemo_xm {
    char name[21];
    int32_t song_length;
    int32_t restart;
    int32_t channels;
    int32_t pattern_count;
    int32_t instrument_count; // not counting the built-in slot 0
    int32_t flags;
    int32_t tempo; // ticks a row
    int32_t bpm;
    uint8_t order[VEMO_XM_ORDERS];
    vemo_xm_pattern *patterns;       // pattern_count of them
    vemo_xm_instrument *instruments; // instrument_count + 1; slot 0 is silent
};

// A zeroed module with only the silent instrument; null when out of memory.
vemo_xm *vemo_create_xm();
void vemo_destroy_xm(vemo_xm *m);
// Gives the module `patterns` empty patterns of 64 rows and `instruments`
// instruments after the silent one (each without sample data); 0 on success.
int vemo_xm_set_counts(vemo_xm *m, int patterns, int instruments);
// Gives an instrument `length` samples of zero (plus the guard); 0 on success.
int vemo_xm_alloc_sample(vemo_xm_sample *s, int length);

// Null (with a log line) when the data is not such a module, is damaged or
// cut short, or has more than 8 channels.
vemo_xm *vemo_load_xm(const char *path);
vemo_xm *vemo_load_xm_from_file(vemo_stream *f);
// 0 when every byte was written (the file at path is replaced only then).
int vemo_save_xm(vemo_xm *m, const char *path);
int vemo_save_xm_to_file(vemo_xm *m, vemo_stream *f);

#endif
