#ifndef VEMO_SYNTH_H
#define VEMO_SYNTH_H

// A synth: a graph of up to 32 generator and filter nodes that renders one
// raw sound. Pods hold synths as items of type 11 (CSYN chunks).

#include <cstdint>

#include "vemo_synth_chunk.h"

struct vemo_sound;

#define VEMO_SYNTH_PARAMS       8
#define VEMO_SYNTH_VOICES       16
#define VEMO_SYNTH_TABLE_LENGTH 64

enum { VEMO_SYNTH_UNUSED = 0, VEMO_SYNTH_GENERATOR = 1, VEMO_SYNTH_FILTER = 2 };

// Generator waveforms.
enum {
    VEMO_SYNTH_TRIANGLE = 1, // parameter 2: peak position, 0..1
    VEMO_SYNTH_PULSE = 2,    // parameter 2: duty, 0..1
    VEMO_SYNTH_SINE = 3,
    VEMO_SYNTH_NOISE = 4,
    VEMO_SYNTH_WAVE_TABLE = 5, // the node's table of signed bytes
    VEMO_SYNTH_NOTE_TABLE = 6, // the table stepped by a note (parameter 0, semitones)
    VEMO_SYNTH_PLAYBACK = 7,   // another node's signal (input2) at a speed (parameter 0)
};

// Filter types. A filter's signal in is the value of its parameter 0.
enum {
    VEMO_SYNTH_PASS = 1,   // parameter 1: coefficient 0..1; parameter 2 non-zero: high-pass
    VEMO_SYNTH_DELAY = 2,  // parameter 1: delay in signal values; parameter 2: feedback
    VEMO_SYNTH_REDUCE = 3, // clamp to parameters 1..2, then quantise by parameter 3
    VEMO_SYNTH_MIX = 4,    // the sum of the eight parameters
};

// Modulation modes of a parameter.
enum { VEMO_SYNTH_MOD_NONE = 0, VEMO_SYNTH_MOD_ADD = 1, VEMO_SYNTH_MOD_MUL = 2 };

struct vemo_synth_param {
    int32_t base;  // 16.16
    int32_t value; // after modulation, for the signal value being made
    int32_t input; // node 0-31
    int32_t mode;
};

struct vemo_synth_node {
    int32_t kind;
    int32_t type;
    vemo_synth_param params[VEMO_SYNTH_PARAMS];
    // Generators: voices 1-16 spaced by voice_spacing (16.16 of the
    // frequency each); a mix filter with voices non-zero keeps its edges
    // unfaded.
    int32_t voices;
    int32_t voice_spacing;
    int32_t input2; // the node a playback generator plays
    int32_t table_length;
    int8_t table[VEMO_SYNTH_TABLE_LENGTH];
    int32_t *buffer; // buffer_bytes long, made when the node is evaluated
};

struct vemo_synth {
    int32_t buffer_bytes;
    int32_t seed;
    vemo_synth_node nodes[VEMO_SYNTH_NODES];
    vemo_sound *sound;
    int32_t generating;
    int32_t next_node;
    int32_t output_node;
};

vemo_synth *vemo_create_synth(int samples);
void vemo_destroy_synth(vemo_synth *s);
// Destroys the synth's sound and frees the node buffers, keeping the graph.
void vemo_synth_clear_buffers(vemo_synth *s);
// Renders the graph into sound (the synth's own when null); without bit 0
// of keep the node buffers are freed afterwards.
void vemo_synth_generate(vemo_synth *s, vemo_sound *sound, int keep);
void vemo_synth_generate_slice(vemo_synth *s, vemo_sound *sound, int keep);

int32_t fmul_i(int32_t a, int32_t b);
void *synth_vemo_calloc(int n);

// Lets the POD reader and writer turn CSYN chunks into synths and back. The
// player calls it at start-up before it reads its bundle.
void vemo_synth_install();
vemo_synth *vemo_synth_from_chunk(const vemo_synth_chunk *c);
void vemo_synth_to_chunk(const vemo_synth *s, vemo_synth_chunk *c);

#endif
