#ifndef VEMO_MODEL_H
#define VEMO_MODEL_H

#include <cstdint>

#include "vemo_math.h"

// 3D models with skeletons, and materials. A bone is a polygon of two
// vertices, from its joint (first) to its tip (second); the first bone_count
// polygons of a model are its bones.

#define VEMO_POLY_INLINE 4

struct vemo_poly {
    int32_t inline_indices[VEMO_POLY_INLINE];
    float inline_texture[VEMO_POLY_INLINE * 2]; // (u, v) pairs
    // The inline arrays while vertex_room is 4, else separate blocks.
    int32_t *indices;
    float *texture;
    int16_t vertex_count;
    int16_t vertex_room; // 4 while inline, else the count rounded up to even
    vemo_vector normal;
    int16_t attribute_a, attribute_b;
};

// Per vertex: the two bones that move it, the first one's share, and the
// vertex's rest position in each bone's space.
struct vemo_bone_weight {
    int16_t bone1, bone2;
    float weight;
    vemo_vector pos1, pos2;
};

// A pose is bone_count entries of four floats (yaw, pitch, roll, length) and
// a root entry (x, y, z, then the root bone's index as the bits of an
// int32): pose_size bytes. A non-negative root index k places bone k's joint
// at (x, y, z); a negative one places the tip of bone -k there.
#define VEMO_POSE_ENTRY 4

struct vemo_model {
    vemo_vector *vertices;
    int32_t vertex_count, vertex_capacity;
    vemo_poly *polygons;
    int32_t polygon_count, polygon_capacity;
    int32_t bone_count;
    vemo_bone_weight *bone_weights; // vertex_capacity records, or null
    vemo_vector *vertex_normals;    // vertex_capacity entries, or null
    int32_t *bone_parents;          // per bone, -1 for a root
    int32_t *bone_order;            // every parent before its children
    int32_t pose_size;
    vemo_matrix *bone_matrices; // per bone
};

vemo_model *vemo_create_model();
void vemo_destroy_model(vemo_model *model);

// Room for at least n vertices or polygons; 0 on success, -1 (logged) when
// memory is short, leaving the model as it was.
int cmodel_max_vertices(vemo_model *model, int n);
int cmodel_max_polygons(vemo_model *model, int n);
// The new element's index, or -1 when there is no room for it.
int cmodel_new_vertex(vemo_model *model, float x, float y, float z);
// n = 2 makes a bone, inserted after the other bones.
int cmodel_new_polygon(vemo_model *model, int n);
int cmodel_new_triangle(vemo_model *model, int a, int b, int c);
int cmodel_new_quad(vemo_model *model, int a, int b, int c, int d);
void cmodel_delete_polygon(vemo_model *model, int i);
// The last vertex takes the place; references to i become -1.
void cmodel_delete_vertex(vemo_model *model, int i);
void cmodel_clear(vemo_model *model);

void cmodel_calculate_normals(vemo_model *model);
void cmodel_calculate_vertex_normals(vemo_model *model);
void cmodel_calculate_bone_parents(vemo_model *model);
// The rest pose of the bones. With pose_out (pose_size bytes) the pose is
// only copied there; otherwise the bone matrices are made from it and every
// vertex's position is stored in the space of its two bones.
void cmodel_calculate_bone_vertices(vemo_model *model, float *pose_out);
void cmodel_calculate_matrices(vemo_model *model, const float *pose);
// Skinned positions of every vertex into out (vertex_count entries).
void cmodel_evaluate_bone_vertices(const vemo_model *model, vemo_vector *out);
// Face normals, bone parents and the rest pose: what a loaded model needs.
void cmodel_decorate(vemo_model *model);
int cmodel_get_bone_dat_index(const vemo_model *model, int bone);

// Polygons. Setting the count beyond 4 moves the vertices to separate arrays.
// 0 on success, -1 when memory is short or n is out of range.
int cpoly_set_num_vertices(vemo_poly *poly, int n);
vemo_poly *vemo_create_poly(int n);
void vemo_destroy_cpoly(vemo_poly *poly);
// Overwrites dst; it gets arrays of its own unless shallow is set (then it
// shares src's) or src is inline.
void cpoly_copy(vemo_poly *dst, const vemo_poly *src, int shallow);

// A material: 24 words, two of them colours in 0xAARRGGBB form.
#define VEMO_MATERIAL_WORDS 24
struct vemo_material {
    uint32_t words[VEMO_MATERIAL_WORDS];
};

vemo_material *vemo_create_material();
void vemo_destroy_material(vemo_material *material);

#endif
