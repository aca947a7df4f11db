/*
 * Provides the framework's numeric helpers: a two-word pseudo-random generator kept in file-level
 * state, 16.16 fixed-point trigonometry read from tables filled during static initialization,
 * saturating fixed-point arithmetic, and float vector and 3x4 matrix transforms. Every caller
 * shares the generator state, so drawing a number anywhere advances the sequence for everyone.
 * Save/restore or get/set seeds let a caller replay it. fsin goes through fcos, and ftan2 and ftan
 * both go through slope_angle, so all angle work rests on the two tables.
 */
#include "vemo_math.h"

#include <cmath>
#include <cstdlib>

#include "vemo_fixed.h"

static uint32_t m_low, m_high;
// One snapshot slot; each vemo_random_save overwrites the previous one.
static uint32_t saved_low, saved_high;

void vemo_srand(uint32_t seed)
{
    // Seed 0 selects a fixed starting pair. Any other seed fills the low word with the seed and
    // derives the high word from it, so equal seeds always give equal sequences.
    if (seed == 0) {
        m_low = 0xDEADBEEF;
        m_high = 0x60009755;
    } else {
        m_low = seed;
        m_high = seed ^ 0xBEAD29BA;
    }
}

static uint32_t step()
{
    // The high word is rotated by 16 bits and added to the low word, then the low word absorbs the
    // new high word; unsigned arithmetic wraps modulo 2^32.
    m_high = m_low + ((m_high << 16) | (m_high >> 16));
    m_low = m_high + m_low;
    return m_high;
}

int vemo_random(int n)
{
    // n of 0 returns 0 instead of dividing by zero; for positive n the result lies in 0..n-1, e.g.
    // n = 6 gives 0 to 5.
    if (n == 0)
        return 0;
    return (int)(step() % (uint32_t)n);
}

int vemo_rand()
{
    // The full 32-bit step reinterpreted as int, so it can be negative.
    return (int)step();
}

void vemo_random_save()
{
    saved_low = m_low;
    saved_high = m_high;
}

void vemo_random_restore()
{
    m_low = saved_low;
    m_high = saved_high;
}

void vemo_random_get_seeds(uint32_t *high, uint32_t *low)
{
    *high = m_high;
    *low = m_low;
}

// Together with vemo_random_get_seeds this resumes an exact sequence position, independent of the
// single save slot.
void vemo_random_set_seeds(uint32_t high, uint32_t low)
{
    m_high = high;
    m_low = low;
}

// The tables are built once from the library's own cos and atan; every
// entry is rounded to the nearest 16.16 step.
static int32_t cos_val[4097];
// atan_val[i] is the angle of slope i/2048 in 1/65536 turns, so index 2048 (slope 1) holds an
// eighth turn, 8192.
static int32_t atan_val[2049];

static bool build_tables()
{
    const double pi = 3.14159265358979323846;
    // cos_val spans a quarter turn at 16384 steps per turn, so index 4096 is a quarter turn.
    for (int i = 0; i <= 4096; i++)
        cos_val[i] = (int32_t)std::lround(std::cos(2 * pi * i / 16384.0) * VEMO_FIX_ONE);
    for (int i = 0; i <= 2048; i++)
        atan_val[i] = (int32_t)std::lround(std::atan(i / 2048.0) * 65536.0 / (2 * pi));
    return true;
}

static const bool tables_ready = build_tables();

int32_t fcos(int32_t a)
{
    (void)tables_ready;
    // Adding 2 before dividing by 4 rounds to the nearest table step, and the mask wraps any
    // angle, negative ones too, into one turn. Example: a = 32768 (half turn) gives i = 8192,
    // which stays 8192, then returns -cos_val[0] = -65536.
    uint32_t b = ((uint32_t)a + 2) & 0xFFFF;
    uint32_t i = b / 4;
    if (i >= 8192)
        i = 16384 - i;
    // Past a quarter turn, cos(x) = -cos(half turn - x).
    if (i >= 4096)
        return -cos_val[8192 - i];
    return cos_val[i];
}

int32_t fsin(int32_t a)
{
    // Adding a quarter turn gives cos(a + quarter) = -sin(a); e.g. fsin(16384) is fcos(32768) =
    // -65536.
    return fcos((int32_t)((uint32_t)a + 16384));
}

// The angle in 1/65536 turns for a slope magnitude m (16.16).
static int32_t slope_angle(int64_t m)
{
    // Slopes up to 1.0 index the table at 32 units of 16.16 per entry; steeper slopes use the
    // reciprocal 2^32 / m and subtract from a quarter turn. Example: m = 131072 (2.0) gives 32768,
    // index 1024, angle 16384 - atan_val[1024].
    if (m <= VEMO_FIX_ONE) {
        int64_t i = m / 32;
        return atan_val[i > 2048 ? 2048 : i];
    }
    int64_t i = (((int64_t)1 << 32) / m) / 32;
    return 16384 - atan_val[i > 2048 ? 2048 : i];
}

int32_t ftan2(int32_t x, int32_t y)
{
    // A vertical line has no slope: y <= 0, including the point (0,0), returns a quarter turn,
    // positive y three quarters.
    if (x == 0)
        return y <= 0 ? 16384 : 49152;
    // y is negated so angles grow toward negative y; the quotient is clamped so its magnitude fits
    // 32 bits.
    int64_t s = (-(int64_t)y * VEMO_FIX_ONE) / x;
    if (s > 0x7FFFFFFF)
        s = 0x7FFFFFFF;
    if (s < -0x7FFFFFFF)
        s = -0x7FFFFFFF;
    int64_t m = s < 0 ? -s : s;
    int32_t base = slope_angle(m);
    int32_t r = s < 0 ? -base : base;
    // The slope alone cannot tell opposite directions apart, so negative x adds a half turn and
    // the mask wraps into 0..65535. Example: x = 65536, y = -65536 gives s = 65536 and r = 8192.
    if (x < 0)
        r += 32768;
    return (int32_t)((uint32_t)r & 0xFFFF);
}

int32_t ftan(int32_t t)
{
    // Returns the signed angle of slope t in 1/65536 turns, not wrapped, so negative t gives a
    // negative result.
    int64_t m = t < 0 ? -(int64_t)t : t;
    int32_t base = slope_angle(m);
    return t < 0 ? -base : base;
}

int32_t vemo_fmul(int32_t a, int32_t b)
{
    // The 64-bit product keeps the result exact before 16 fraction bits are dropped; a result
    // beyond 32 bits wraps rather than saturating. Example: 0x20000 * 0x30000 gives 0x60000.
    return (int32_t)(uint32_t)(((int64_t)a * b) >> 16);
}

int32_t vemo_fdiv(int32_t a, int32_t b)
{
    // Division by zero saturates by the sign of a, with 0 counted as positive; other quotients are
    // clamped to plus or minus 0x7FFFFFFF.
    if (b == 0)
        return a >= 0 ? 0x7FFFFFFF : -0x7FFFFFFF;
    int64_t q = ((int64_t)a * VEMO_FIX_ONE) / b;
    if (q > 0x7FFFFFFF)
        q = 0x7FFFFFFF;
    if (q < -0x7FFFFFFF)
        q = -0x7FFFFFFF;
    return (int32_t)q;
}

int32_t fdist(int32_t a, int32_t b)
{
    int64_t x = std::llabs((int64_t)a), y = std::llabs((int64_t)b);
    int64_t big = x > y ? x : y, small = x > y ? y : x;
    // Approximates the length as the larger magnitude plus half the smaller: 3 and 4 give 4 + 1 =
    // 5, while 4 and 4 give 6.
    return (int32_t)(uint32_t)(big + (small >> 1));
}

int32_t vemo_mangle_int32(int32_t a)
{
    uint32_t ua = (uint32_t)a;
    // Bit mixing in unsigned arithmetic so the products wrap; the same input always yields the
    // same output.
    int32_t t = (int32_t)((ua ^ 0x59Cu) * (ua ^ 0x158u));
    t = (int32_t)((uint32_t)t + (uint32_t)(t >> 8));
    uint32_t ut = (uint32_t)t;
    int32_t u = (int32_t)((ut ^ 0x59Cu) * (ut ^ 0x52Du));
    u = (int32_t)((uint32_t)u + (uint32_t)(u >> 8));
    u = (int32_t)((uint32_t)u + (uint32_t)(u >> 8));
    return u;
}

void vemo_normalize(vemo_vector *v)
{
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // A zero-length vector cannot be scaled, so it becomes the unit y axis.
    if (len == 0) {
        *v = {0, 1, 0};
        return;
    }
    v->x /= len;
    v->y /= len;
    v->z /= len;
}

void vemo_cross_product(const vemo_vector *a, const vemo_vector *b, vemo_vector *out)
{
    vemo_vector r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                     a->x * b->y - a->y * b->x};
    *out = r;
}

void vemo_apply_matrix(const vemo_matrix *mm, const vemo_vector *p, vemo_vector *out)
{
    const float *m = mm->m;
    vemo_vector r = {m[0] * p->x + m[1] * p->y + m[2] * p->z + m[9],
                     m[3] * p->x + m[4] * p->y + m[5] * p->z + m[10],
                     m[6] * p->x + m[7] * p->y + m[8] * p->z + m[11]};
    *out = r;
}

void vemo_apply_matrix_inverse(const vemo_matrix *mm, const vemo_vector *p, vemo_vector *out)
{
    const float *m = mm->m;
    float dx = p->x - m[9], dy = p->y - m[10], dz = p->z - m[11];
    // Uses the transpose divided by the squared length of the first column, which undoes the
    // transform only when the 3x3 part is a rotation times one uniform scale.
    float k = 1.0f / (m[0] * m[0] + m[3] * m[3] + m[6] * m[6]);
    vemo_vector r = {k * (m[0] * dx + m[3] * dy + m[6] * dz),
                     k * (m[1] * dx + m[4] * dy + m[7] * dz),
                     k * (m[2] * dx + m[5] * dy + m[8] * dz)};
    *out = r;
}

void vemo_matrix_mul(const vemo_matrix *a, const vemo_matrix *b, vemo_matrix *out)
{
    vemo_matrix r;
    // Builds b's 3x3 times a's and b applied to a's translation, so the result applies a first and
    // then b; working in r lets out alias a or b.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            float s = 0;
            for (int k = 0; k < 3; k++)
                s += b->m[row * 3 + k] * a->m[k * 3 + col];
            r.m[row * 3 + col] = s;
        }
    vemo_vector t = {a->m[9], a->m[10], a->m[11]}, bt;
    vemo_apply_matrix(b, &t, &bt);
    r.m[9] = bt.x;
    r.m[10] = bt.y;
    r.m[11] = bt.z;
    *out = r;
}

void vemo_get_identity_matrix(vemo_matrix *m)
{
    *m = vemo_matrix{};
    m->m[0] = m->m[4] = m->m[8] = 1;
}

void vemo_get_transformation_matrix(vemo_matrix *m, const vemo_vector *scale,
                                    const vemo_vector *angles, const vemo_vector *translation)
{
    float cx = std::cos(angles->x), sx = std::sin(angles->x);
    float cy = std::cos(angles->y), sy = std::sin(angles->y);
    float cz = std::cos(angles->z), sz = std::sin(angles->z);
    float r[9] = {cy * cz,
                  cy * sz,
                  -sy,
                  sx * sy * cz - cx * sz,
                  cx * cz + sx * sy * sz,
                  sx * cy,
                  cx * sy * cz + sx * sz,
                  cx * sy * sz - sx * cz,
                  cx * cy};
    const float s[3] = {scale->x, scale->y, scale->z};
    // Each entry is scaled by the component for its column, so the scale acts on the input axes
    // before the rotation.
    for (int i = 0; i < 9; i++)
        m->m[i] = r[i] * s[i % 3];
    m->m[9] = translation->x;
    m->m[10] = translation->y;
    m->m[11] = translation->z;
}

void vemo_get_vector_rotation_matrix(vemo_matrix *m, vemo_vector *axis, float angle)
{
    // The axis is normalized in place, so the caller's vector changes and a zero axis becomes the
    // y axis; the angle is in radians and the translation is left zero.
    vemo_normalize(axis);
    float x = axis->x, y = axis->y, z = axis->z;
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    float r[12] = {c + t * x * x,
                   t * x * y + s * z,
                   t * x * z - s * y,
                   t * x * y - s * z,
                   c + t * y * y,
                   t * y * z + s * x,
                   t * x * z + s * y,
                   t * y * z - s * x,
                   c + t * z * z,
                   0,
                   0,
                   0};
    for (int i = 0; i < 12; i++)
        m->m[i] = r[i];
}
