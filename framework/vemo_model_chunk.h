#ifndef VEMO_MODEL_CHUNK_H
#define VEMO_MODEL_CHUNK_H

#include <cstdint>

struct vemo_stream;
struct vemo_model;
struct vemo_material;
struct vemo_anim;

// The POD chunks of models (CMOD), materials (CMAT) and animations (CANI).
//
// A reader takes the chunk's payload from the stream's position (after the
// tag and size), given the size the chunk states; it reads no more than
// *left bytes and lowers *left by what it took. It returns the new object
// (a vemo_model, vemo_material or vemo_anim), or null with *why saying what
// was wrong when the chunk is damaged or the object cannot be made.
void *vemo_read_model_chunk(vemo_stream *f, int32_t size, int64_t *left, const char **why);
void *vemo_read_material_chunk(vemo_stream *f, int32_t size, int64_t *left, const char **why);
void *vemo_read_anim_chunk(vemo_stream *f, int32_t size, int64_t *left, const char **why);

// Writers: the whole chunk, tag and size included.
void vemo_write_model_chunk(vemo_stream *f, const vemo_model *model);
void vemo_write_material_chunk(vemo_stream *f, const vemo_material *material);
void vemo_write_anim_chunk(vemo_stream *f, const vemo_anim *anim);

#endif
