#ifndef VEMO_MODEL_CHUNK_H
#define VEMO_MODEL_CHUNK_H

// The POD chunks of models (CMOD), materials (CMAT) and animations (CANI),
// which the POD file reads and writes for items of those types.

#include <cstdint>

struct vemo_anim;
struct vemo_material;
struct vemo_model;
struct vemo_reader;
struct vemo_stream;

// A reader takes the chunk's payload from the reader's position (after the
// tag and size), within the reader's bound: the fields say how much follows,
// whatever the chunk's size field states. It returns the new item, or null
// with the reader's why saying what was wrong.
vemo_model *vemo_read_model_chunk(vemo_reader *in);
vemo_material *vemo_read_material_chunk(vemo_reader *in);
vemo_anim *vemo_read_anim_chunk(vemo_reader *in);

// The whole chunk, tag and size included.
void vemo_write_model_chunk(vemo_stream *f, const vemo_model *model);
void vemo_write_material_chunk(vemo_stream *f, const vemo_material *material);
void vemo_write_anim_chunk(vemo_stream *f, const vemo_anim *anim);

#endif
