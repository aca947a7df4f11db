#ifndef VEMO_MATH_H
#define VEMO_MATH_H

#include <cstdint>

// Random numbers: a two-word generator, the same sequence every run.
void vemo_srand(uint32_t seed);
int vemo_random(int n);
int vemo_rand();
void vemo_random_save();
void vemo_random_restore();
void vemo_random_get_seeds(uint32_t *high, uint32_t *low);
void vemo_random_set_seeds(uint32_t high, uint32_t low);

// Table trigonometry on 16-bit angles (one turn is 65536), results 16.16.
// The y axis points down, so sine is negated.
int32_t fcos(int32_t a);
int32_t fsin(int32_t a);
int32_t ftan2(int32_t x, int32_t y);
int32_t ftan(int32_t t);

int32_t vemo_fmul(int32_t a, int32_t b);
int32_t vemo_fdiv(int32_t a, int32_t b);
int32_t fdist(int32_t a, int32_t b);
int32_t vemo_mangle_int32(int32_t a);

struct vemo_vector {
    float x, y, z;
};

// A 3x3 part m[0..8] in rows, then the translation m[9..11].
struct vemo_matrix {
    float m[12];
};

void vemo_normalize(vemo_vector *v);
void vemo_cross_product(const vemo_vector *a, const vemo_vector *b, vemo_vector *out);
void vemo_apply_matrix(const vemo_matrix *m, const vemo_vector *p, vemo_vector *out);
void vemo_apply_matrix_inverse(const vemo_matrix *m, const vemo_vector *p, vemo_vector *out);
void vemo_matrix_mul(const vemo_matrix *a, const vemo_matrix *b, vemo_matrix *out);
void vemo_get_identity_matrix(vemo_matrix *m);
void vemo_get_transformation_matrix(vemo_matrix *m, const vemo_vector *scale,
                                    const vemo_vector *angles, const vemo_vector *translation);
void vemo_get_vector_rotation_matrix(vemo_matrix *m, vemo_vector *axis, float angle);

#endif
