#ifndef VEMO_SYNTH_CHUNK_H
#define VEMO_SYNTH_CHUNK_H

// The fields of a CSYN chunk as the POD reader found them (every count
// already checked), and the audio engine's conversions between them and its
// synth records. Synths live above the framework, so until the engine's
// conversions are registered (the player does so before it reads its
// bundle) the reader steps over CSYN chunks.

#include <cstdint>

#define VEMO_SYNTH_NODES       32
#define VEMO_SYNTH_NODE_DATA   64
#define VEMO_SYNTH_LINKS       8
#define VEMO_SYNTH_NODE_FIELDS 4
#define VEMO_SYNTH_LINK_FIELDS 3

struct vemo_synth_chunk_node {
    int32_t fields[VEMO_SYNTH_NODE_FIELDS];
    int32_t data_length; // 0..64
    int8_t data[VEMO_SYNTH_NODE_DATA];
    int32_t link_count; // 0..8
    int32_t links[VEMO_SYNTH_LINKS][VEMO_SYNTH_LINK_FIELDS];
};

struct vemo_synth_chunk {
    int32_t buffer_bytes; // already halved for format 0
    int32_t seed;
    int32_t node_count; // 0..32
    vemo_synth_chunk_node nodes[VEMO_SYNTH_NODES];
};

// make: a new synth from the fields, or null when they do not describe one.
// describe: fills the fields from a synth for the writer.
typedef void *(*vemo_synth_make_func)(const vemo_synth_chunk *c);
typedef void (*vemo_synth_describe_func)(const void *synth, vemo_synth_chunk *c);
void vemo_set_synth_chunk_funcs(vemo_synth_make_func make, vemo_synth_describe_func describe);

#endif
