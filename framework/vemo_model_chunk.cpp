/*
 * Reads and writes model, material and animation chunks, and each reader takes fields in the same
 * order its writer puts them. Readers check stated counts against the bytes left, in 64-bit
 * arithmetic, before allocating. They treat a set in->why as failure and destroy the half-built
 * object. Writers start a chunk with a tag and a word holding the byte count for materials and 0
 * for models and animations. A read model is finished by cmodel_decorate, because normals and
 * bone-space positions are derived rather than stored.
 */
#include "vemo_model_chunk.h"

#include <cstring>

#include "vemo_anim.h"
#include "vemo_log.h"
#include "vemo_model.h"
#include "vemo_podfile.h"
#include "vemo_reader.h"
#include "vemo_stream.h"

// A material is 24 four-byte words, 96 bytes in all.
#define MATERIAL_BYTES  (VEMO_MATERIAL_WORDS * 4)
#define VERTEX_BYTES    12 // x, y, z
#define POLY_HEAD_BYTES 6  // vertex count and two attributes
// Each polygon corner takes 12 bytes: an int32 index and two floats.
#define CORNER_BYTES    12 // vertex index, u, v
#define WEIGHT_BYTES    8  // two bones and a weight
#define ANIM_RESERVED   5
#define ACTOR_FIELDS    6
#define ACTOR_RESERVED  3
// Names, fields, reserved words and four empty channels.
#define ACTOR_MIN_BYTES (2 * VEMO_ANIM_NAME_SIZE + (ACTOR_FIELDS + ACTOR_RESERVED + 4) * 4)

// ---- Models -----------------------------------------------------------------

// Bones are polygons too, read with the vertex count they state: what uses a
// bone looks only at the vertices it has.
static bool read_polygons(vemo_reader *in, vemo_model *m, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        int16_t n = vemo_reader_int16(in);
        int16_t a = vemo_reader_int16(in), b = vemo_reader_int16(in);
        if (in->why)
            return false;
        if (n < 0)
            return vemo_reader_fail(in, "negative polygon size");
        // The corners are checked to fit before allocating, so a huge stated count cannot force a
        // large allocation.
        if ((int64_t)n * CORNER_BYTES > in->left)
            return vemo_reader_fail(in, "polygon runs past the end of the data");
        vemo_poly *p = &m->polygons[i];
        if (cpoly_set_num_vertices(p, n) < 0)
            return vemo_reader_fail(in, "polygon cannot be made");
        // polygon_count rises with each polygon made, so destroying the model after a later
        // failure frees exactly the polygons that own blocks.
        m->polygon_count = i + 1;
        p->attribute_a = a;
        p->attribute_b = b;
        for (int k = 0; k < n; k++) {
            int32_t index = vemo_reader_int32(in);
            // Corner data is stored before the index is checked; on failure the whole model is
            // discarded anyway.
            p->texture[2 * k] = vemo_reader_float(in);
            p->texture[2 * k + 1] = vemo_reader_float(in);
            // -1 is a reference to a deleted vertex.
            if (index < -1 || index >= m->vertex_count)
                return vemo_reader_fail(in, "vertex index out of range");
            p->indices[k] = index;
        }
    }
    return !in->why;
}

static void read_weights(vemo_reader *in, vemo_model *m)
{
    int last = m->bone_count - 1;
    for (int v = 0; v < m->vertex_count; v++) {
        // The weight table exists because bone_count was set before the capacity calls made vertex
        // room.
        vemo_bone_weight *w = &m->bone_weights[v];
        // Out-of-range bones are clamped into 0..bone_count-1: with 3 bones, 7 becomes 2 and -1
        // becomes 0. Bone-space positions are not stored; cmodel_decorate computes them.
        int b1 = vemo_reader_int16(in), b2 = vemo_reader_int16(in);
        w->bone1 = (int16_t)(b1 < 0 ? 0 : (b1 > last ? last : b1));
        w->bone2 = (int16_t)(b2 < 0 ? 0 : (b2 > last ? last : b2));
        w->weight = vemo_reader_float(in);
    }
}

vemo_model *vemo_read_model_chunk(vemo_reader *in)
{
    int32_t vertices = vemo_reader_int32(in), polygons = vemo_reader_int32(in),
            bones = vemo_reader_int32(in);
    vemo_model *m = nullptr;
    // The empty branch is for a failed read of the counts, which needs no new message.
    if (in->why) {
    } else if (vertices < 0 || polygons < 0 || bones < 0) {
        vemo_reader_fail(in, "negative model count");
    } else if (bones > polygons) {
        vemo_reader_fail(in, "more bones than polygons");
    } else if ((int64_t)vertices * VERTEX_BYTES + (int64_t)polygons * POLY_HEAD_BYTES +
                   (bones > 0 ? (int64_t)vertices * WEIGHT_BYTES : 0) >
               in->left) {
        // This is the least size before allocating; corners are checked per polygon later.
        // Example: 1000 vertices, 10 polygons and some bones need 12000 + 60 + 8000 = 20060 bytes.
        vemo_reader_fail(in, "model runs past the end of the data");
    } else if (!(m = vemo_create_model())) {
        vemo_reader_fail(in, "model cannot be made");
    } else {
        // Set before the capacity calls so that the weight table is made along with the vertex
        // room.
        m->bone_count = bones;
        if (cmodel_max_vertices(m, vertices) < 0 || cmodel_max_polygons(m, polygons) < 0)
            vemo_reader_fail(in, "model cannot be made");
    }
    if (!in->why) {
        // m is non-null here, since every branch that leaves why unset created it.
        for (int32_t v = 0; v < vertices; v++) {
            vemo_vector *p = &m->vertices[v];
            p->x = vemo_reader_float(in);
            p->y = vemo_reader_float(in);
            p->z = vemo_reader_float(in);
        }
        m->vertex_count = vertices;
        // Weights are read only when both bones and vertices exist, the same rule the writer
        // follows; a failure in read_polygons skips them.
        if (read_polygons(in, m, polygons) && bones > 0 && vertices > 0)
            read_weights(in, m);
    }
    if (in->why) {
        // m may still be null here; vemo_destroy_model returns early on null.
        vemo_destroy_model(m);
        return nullptr;
    }
    cmodel_decorate(m);
    return m;
}

void vemo_write_model_chunk(vemo_stream *f, const vemo_model *m)
{
    vemo_fwrite_uint32(VEMO_TAG_CMOD, f);
    // 0 goes in the word where the material chunk writes its byte count.
    vemo_fwrite_int32(0, f);
    vemo_fwrite_int32(m->vertex_count, f);
    vemo_fwrite_int32(m->polygon_count, f);
    vemo_fwrite_int32(m->bone_count, f);
    for (int v = 0; v < m->vertex_count; v++) {
        vemo_fwrite_float(m->vertices[v].x, f);
        vemo_fwrite_float(m->vertices[v].y, f);
        vemo_fwrite_float(m->vertices[v].z, f);
    }
    for (int i = 0; i < m->polygon_count; i++) {
        const vemo_poly *p = &m->polygons[i];
        vemo_fwrite_int16(p->vertex_count, f);
        vemo_fwrite_int16(p->attribute_a, f);
        vemo_fwrite_int16(p->attribute_b, f);
        for (int k = 0; k < p->vertex_count; k++) {
            vemo_fwrite_int32(p->indices[k], f);
            vemo_fwrite_float(p->texture[2 * k], f);
            vemo_fwrite_float(p->texture[2 * k + 1], f);
        }
    }
    if ((m->bone_weights != nullptr) != (m->bone_count > 0))
        vemo_debugf("\nAssertion failed: %s\n", "Error: bad bone_vertex syncronisation!\n");
    // The reader takes weights exactly when there are bones and vertices, so
    // they are written exactly then (the default ones if the table is
    // missing): a table without bones would put the reader out of step.
    if (m->bone_count <= 0 || m->vertex_count <= 0)
        return;
    for (int v = 0; v < m->vertex_count; v++) {
        vemo_bone_weight w{};
        w.weight = 1.0f;
        if (m->bone_weights)
            w = m->bone_weights[v];
        vemo_fwrite_int16(w.bone1, f);
        vemo_fwrite_int16(w.bone2, f);
        vemo_fwrite_float(w.weight, f);
    }
}

// ---- Materials --------------------------------------------------------------

vemo_material *vemo_read_material_chunk(vemo_reader *in)
{
    // The whole material is checked to be present before allocating, so a short chunk never gives
    // partial words.
    if (in->left < MATERIAL_BYTES) {
        vemo_reader_fail(in, "material runs past the end of the data");
        return nullptr;
    }
    vemo_material *m = vemo_create_material();
    if (!m) {
        vemo_reader_fail(in, "material cannot be made");
        return nullptr;
    }
    // The stored words replace the default colours set by vemo_create_material.
    for (uint32_t &w : m->words)
        w = (uint32_t)vemo_reader_int32(in);
    if (in->why) {
        vemo_destroy_material(m);
        return nullptr;
    }
    return m;
}

void vemo_write_material_chunk(vemo_stream *f, const vemo_material *m)
{
    vemo_fwrite_uint32(VEMO_TAG_CMAT, f);
    vemo_fwrite_int32(MATERIAL_BYTES, f);
    for (uint32_t w : m->words)
        vemo_fwrite_uint32(w, f);
}

// ---- Animations -------------------------------------------------------------

static bool read_channel(vemo_reader *in, vemo_anim_channel *c)
{
    int32_t n = vemo_reader_int32(in);
    if (in->why)
        return false;
    if (n < 0)
        return vemo_reader_fail(in, "negative state count");
    // Each state takes value_size bytes plus an int32 time and an int32 command: 10 states of
    // 12-byte values need 200 bytes.
    if ((int64_t)n * (c->value_size + 8) > in->left)
        return vemo_reader_fail(in, "states run past the end of the data");
    if (canim_channel_set_num_states(c, n) < 0)
        return vemo_reader_fail(in, "channel cannot be made");
    // Values come as one run of raw bytes, then all times, then all commands, matching
    // write_channel.
    vemo_reader_bytes(in, c->values, (int64_t)n * c->value_size);
    for (int32_t i = 0; i < n; i++)
        c->times[i] = vemo_reader_int32(in);
    for (int32_t i = 0; i < n; i++)
        c->commands[i] = vemo_reader_int32(in);
    return !in->why;
}

static bool read_actor(vemo_reader *in, vemo_anim_actor *a)
{
    vemo_reader_bytes(in, a->name, VEMO_ANIM_NAME_SIZE);
    vemo_reader_bytes(in, a->second_name, VEMO_ANIM_NAME_SIZE);
    // Forcing the last byte to zero makes a full-length name still end inside its buffer.
    a->name[VEMO_ANIM_NAME_SIZE - 1] = 0;
    a->second_name[VEMO_ANIM_NAME_SIZE - 1] = 0;
    // fields[0] is neither read nor written.
    for (int i = 1; i < 4; i++)
        a->fields[i] = vemo_reader_int32(in);
    a->stored_a = vemo_reader_int32(in);
    // The count of extra bone channels, which the writer takes from extra_channel_count.
    int32_t extra = vemo_reader_int32(in);
    a->stored_b = vemo_reader_int32(in);
    for (int i = 0; i < ACTOR_RESERVED; i++)
        vemo_reader_int32(in);
    if (in->why)
        return false;
    // Each extra channel, and four more, needs at least its 4-byte state count.
    if (extra < 0 || ((int64_t)extra + 4) * 4 > in->left)
        return vemo_reader_fail(in, "bad channel count");
    if (cactor_set_bone_channels(a, extra) < 0)
        return vemo_reader_fail(in, "channel cannot be made");
    // Channels come in the order transform, extra bone channels, root; vemo_write_anim_chunk uses
    // the same order.
    for (vemo_anim_channel *c : a->transform) {
        if (!read_channel(in, c))
            return false;
    }
    for (int32_t i = 0; i < extra; i++) {
        if (!read_channel(in, a->bones[i]))
            return false;
    }
    return read_channel(in, a->root);
}

vemo_anim *vemo_read_anim_chunk(vemo_reader *in)
{
    int32_t actors = vemo_reader_int32(in);
    int32_t field_a = vemo_reader_int32(in), field_b = vemo_reader_int32(in);
    // The reserved words are read and dropped.
    for (int i = 0; i < ANIM_RESERVED; i++)
        vemo_reader_int32(in);
    vemo_anim *anim = nullptr;
    if (in->why) {
    } else if (actors < 0 || (int64_t)actors * ACTOR_MIN_BYTES > in->left) {
        vemo_reader_fail(in, "bad actor count");
    } else if (!(anim = vemo_create_anim())) {
        vemo_reader_fail(in, "animation cannot be made");
    } else {
        anim->field_a = field_a;
        anim->field_b = field_b;
    }
    // A failure, including a failed vemo_create_anim, sets why and ends the loop, so anim is never
    // used while null.
    for (int32_t i = 0; i < actors && !in->why; i++) {
        int a = canim_new_actor(anim);
        if (a < 0)
            vemo_reader_fail(in, "actor cannot be made");
        else
            read_actor(in, &anim->actors[a]);
    }
    if (in->why) {
        // anim may be null here.
        vemo_destroy_anim(anim);
        return nullptr;
    }
    return anim;
}

static void write_channel(vemo_stream *f, const vemo_anim_channel *c)
{
    // A missing channel is written as zero states, which read_channel reads back as empty.
    int n = c ? c->state_count : 0;
    vemo_fwrite_int32(n, f);
    if (n == 0)
        return;
    vemo_fwrite(c->values, c->value_size, n, f);
    vemo_fwrite_int32s(c->times, n, f);
    vemo_fwrite_int32s(c->commands, n, f);
}

void vemo_write_anim_chunk(vemo_stream *f, const vemo_anim *anim)
{
    vemo_fwrite_uint32(VEMO_TAG_CANI, f);
    vemo_fwrite_int32(0, f);
    // Aggregate initialization zeroes the five reserved words after the three set ones.
    int32_t head[3 + ANIM_RESERVED] = {anim->actor_count, anim->field_a, anim->field_b};
    vemo_fwrite_int32s(head, 3 + ANIM_RESERVED, f);
    for (int i = 0; i < anim->actor_count; i++) {
        const vemo_anim_actor *a = &anim->actors[i];
        vemo_fwrite(a->name, 1, VEMO_ANIM_NAME_SIZE, f);
        vemo_fwrite(a->second_name, 1, VEMO_ANIM_NAME_SIZE, f);
        // The fields follow the order read_actor expects, and the last three reserved words are
        // zero.
        int32_t fields[ACTOR_FIELDS + ACTOR_RESERVED] = {a->fields[1],           a->fields[2],
                                                         a->fields[3],           a->stored_a,
                                                         a->extra_channel_count, a->stored_b};
        vemo_fwrite_int32s(fields, ACTOR_FIELDS + ACTOR_RESERVED, f);
        for (const vemo_anim_channel *c : a->transform)
            write_channel(f, c);
        for (int b = 0; b < a->extra_channel_count; b++)
            write_channel(f, a->bones[b]);
        write_channel(f, a->root);
    }
}
