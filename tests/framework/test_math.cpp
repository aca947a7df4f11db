/*
 * Checks the fixed-point math, where a full turn is 65536 angle units and 1.0 is 65536. Cosine,
 * sine and arc tangent come from tables and are compared against exact cases and against the C
 * library. Further tests pin down clamping at the integer extremes, the multiply and divide
 * helpers with saturation on division by zero, the seeded random generator with save and restore,
 * and the float vector and matrix helpers.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

#include "vemo_fixed.h"
#include "vemo_math.h"

TEST(Math, CosineAndSineTable)
{
    struct Case {
        int32_t angle, cos;
    };
    // Angles wrap modulo 65536, so 65536 and -1 act as 0. An eighth turn gives 46341, which is
    // 65536 times the square root of one half (46340.95), rounded.
    const Case cases[] = {
        {0, 65536},     {16384, 0}, {32768, -65536}, {65535, 65536},  {65536, 65536},
        {-16384, 0},    {49152, 0}, {8192, 46341},   {24576, -46341}, {40960, -46341},
        {57344, 46341}, {1, 65536}, {2, 65536},      {-1, 65536},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fcos(c.angle), c.cos) << c.angle;
    // Sine is the negated library sine: a quarter turn gives -65536. This matches ftan2, where a
    // negative y gives angle 16384.
    EXPECT_EQ(fsin(16384), -65536);
    EXPECT_EQ(fsin(49152), 65536);
    EXPECT_EQ(fsin(0), 0);
    // Against the library everywhere, within one table step.
    for (int a = 0; a < 65536; a += 7) {
        double want = std::cos(a * 2 * M_PI / 65536) * 65536;
        EXPECT_NEAR(fcos(a), want, 30) << a;
    }
}

TEST(Math, ArcTangent)
{
    struct Case {
        int32_t x, y, angle;
    };
    // ftan2 takes x then y, with negative y turning towards 16384. So (1, -1) gives an eighth turn
    // of 8192, and (0, 0) falls back to 16384.
    const Case cases[] = {
        {1, 0, 0},      {1, -1, 8192},       {-1, -1, 24576}, {0, 0, 16384},
        {0, 5, 49152},  {0, -5, 16384},      {-1, 0, 32768},  {1, 1, 57344},
        {-1, 1, 40960}, {1, -0x7FFF, 16384}, {65536, -2, 0},  {0x7FFFFFFF, -0x7FFFFFFF, 8192},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ftan2(c.x, c.y), c.angle) << c.x << "," << c.y;
    // ftan takes a 16.16 slope: 1.0 gives 8192, and the largest slope saturates at a quarter turn.
    EXPECT_EQ(ftan(65536), 8192);
    EXPECT_EQ(ftan(-65536), -8192);
    EXPECT_EQ(ftan(0), 0);
    EXPECT_EQ(ftan(0x7FFFFFFF), 16384);
}

TEST(Math, ArcTangentQuadrantsAndExtremes)
{
    struct Case {
        int32_t dx, dy, want;
    };
    // Extreme components clamp instead of overflowing, so even INT32_MIN components land on exact
    // quadrant angles.
    const Case cases[] = {
        {VEMO_FIX_ONE, 0, 0},
        {VEMO_FIX_ONE, -VEMO_FIX_ONE, 8192},
        {-VEMO_FIX_ONE, -VEMO_FIX_ONE, 24576},
        {0, 0, 16384},
        {0, 5, 49152},
        {0, -VEMO_FIX_ONE, 16384},
        {-VEMO_FIX_ONE, 0, 32768},
        {VEMO_FIX_ONE, VEMO_FIX_ONE, 57344},
        {-VEMO_FIX_ONE, VEMO_FIX_ONE, 40960},
        {1, INT32_MIN, 16384}, /* steepest slope: clamped, straight up */
        {1, 0x7fffffff, 49152},
        {-1, INT32_MIN, 16384},
        {INT32_MIN, INT32_MIN, 24576},
        {0x7fffffff, 1, 0},
        {INT32_MIN, 1, 32768},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ftan2(c.dx, c.dy), c.want) << c.dx << ", " << c.dy;
}

TEST(Math, ArcTangentFollowsTheTableAndTheCircle)
{
    /* slope i/2048 lands exactly on table entry i */
    for (int i = 0; i <= 2048; i++) {
        // Expected angle: atan of slope i/2048, turned into 65536 units per turn; i = 2048 gives
        // pi/4, which is 8192. dy is -i * 32 because 65536 / 2048 = 32, which makes -dy/dx exactly
        // i/2048.
        int32_t want = (int32_t)lround(atan(i / 2048.0) * 65536.0 / (2 * M_PI));
        ASSERT_EQ(ftan2(VEMO_FIX_ONE, -i * 32), want) << i;
    }
    /* around the whole circle the angle stays within the table's step */
    for (int t = 0; t < 65536; t += 37) {
        double rad = t * 2 * M_PI / 65536.0;
        int32_t dx = (int32_t)lround(cos(rad) * 100 * VEMO_FIX_ONE);
        int32_t dy = (int32_t)lround(-sin(rad) * 100 * VEMO_FIX_ONE);
        // The difference is wrapped into -32768..32767, so angles on either side of 0 compare as
        // close. For example, a result of 65534 for t = 2 gives (65534 - 2 + 98304) % 65536 -
        // 32768 = -4.
        int d = (ftan2(dx, dy) - t + 65536 + 32768) % 65536 - 32768;
        ASSERT_LE(abs(d), 6) << t;
    }
}

TEST(Math, FixedPointHelpers)
{
    struct Case {
        int32_t a, b, mul, div;
    };
    // Values are 16.16, so 3.0 * 2.0 = 6.0 and 3.0 / 2.0 = 98304, which is 1.5. Division by zero
    // saturates with the dividend's sign, zero counting as positive. 0x7FFFFFFF * 1 keeps the high
    // half 0x7FFF, INT32_MIN * -1 gives 0x8000, and the divisions of the extremes saturate instead
    // of overflowing.
    const Case cases[] = {
        {65536, 0, 0, 0x7FFFFFFF},
        {-1, 0, 0, -0x7FFFFFFF},
        {0, 0, 0, 0x7FFFFFFF},
        {3 << 16, 2 << 16, 6 << 16, 98304},
        {-(3 << 16), 2 << 16, -(6 << 16), -98304},
        {0x7FFFFFFF, 1, 0x7FFF, 0x7FFFFFFF},
        {-0x7FFFFFFF - 1, -1, 0x8000, 0x7FFFFFFF},
        {1, 3, 0, 21845},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vemo_fmul(c.a, c.b), c.mul) << c.a << "*" << c.b;
        EXPECT_EQ(vemo_fdiv(c.a, c.b), c.div) << c.a << "/" << c.b;
    }
    EXPECT_EQ(fdist(-10, 4), 12);
    EXPECT_EQ(fdist(3, -9), 10);
    EXPECT_EQ(fdist(-0x7FFFFFFF - 1, 0), (int32_t)0x80000000);
}

TEST(Math, RandomSequence)
{
    // Seed 0: low 0xDEADBEEF, high 0x60009755; one step by hand.
    uint32_t high = 0xDEADBEEFu + ((0x60009755u << 16) | (0x60009755u >> 16));
    uint32_t low = high + 0xDEADBEEFu;
    vemo_srand(0);
    EXPECT_EQ((uint32_t)vemo_rand(), high);
    uint32_t h, l;
    vemo_random_get_seeds(&h, &l);
    EXPECT_EQ(h, high);
    EXPECT_EQ(l, low);

    vemo_srand(5);
    vemo_random_get_seeds(&h, &l);
    EXPECT_EQ(l, 5u);
    // A non-zero seed goes into low as it is, and into high mixed by xor with a fixed constant.
    EXPECT_EQ(h, 5u ^ 0xBEAD29BAu);

    // random(0) does not advance; save and restore repeat a stretch.
    vemo_srand(0);
    EXPECT_EQ(vemo_random(0), 0);
    EXPECT_EQ((uint32_t)vemo_rand(), high);
    vemo_random_save();
    int a[5], b[5];
    for (int &x : a)
        x = vemo_random(100);
    vemo_random_restore();
    for (int &x : b)
        x = vemo_random(100);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(a[i], b[i]);
        EXPECT_TRUE(a[i] >= 0 && a[i] < 100);
    }
    // Modulo as unsigned: large values never come out negative.
    for (int i = 0; i < 100; i++)
        EXPECT_GE(vemo_random(0x7FFFFFFF), 0);
}

TEST(Math, MatricesAndVectors)
{
    // A zero vector normalizes to +y instead of dividing by zero. (3, 0, 4) has length 5, giving
    // 0.6 and 0.8.
    vemo_vector v = {0, 0, 0};
    vemo_normalize(&v);
    EXPECT_EQ(v.y, 1.0f);
    v = {3, 0, 4};
    vemo_normalize(&v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);

    vemo_vector x = {1, 0, 0}, y = {0, 1, 0}, z;
    vemo_cross_product(&x, &y, &z);
    EXPECT_FLOAT_EQ(z.z, 1.0f);

    // A scaled rotation with a translation, and back again.
    vemo_matrix m;
    vemo_vector axis = {0, 0, 2};
    // Building the rotation also normalizes the axis passed in, so its z drops from 2 to 1.
    vemo_get_vector_rotation_matrix(&m, &axis, 0.7f);
    EXPECT_FLOAT_EQ(axis.z, 1.0f);
    // Entries 0 to 8 are the 3x3 part and 9 to 11 the translation. Doubling the nine scales the
    // rotation, and the inverse must undo both the scale and the shift.
    for (int i = 0; i < 9; i++)
        m.m[i] *= 2;
    m.m[9] = 5;
    m.m[10] = -3;
    m.m[11] = 1;
    vemo_vector p = {1, 2, 3}, q, back;
    vemo_apply_matrix(&m, &p, &q);
    vemo_apply_matrix_inverse(&m, &q, &back);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 2, 1e-5);
    EXPECT_NEAR(back.z, 3, 1e-5);

    // Applying a then b equals applying their product.
    vemo_matrix a, b, ab;
    vemo_vector s = {1, 2, 3}, ang = {0.1f, 0.2f, 0.3f}, t = {4, 5, 6};
    vemo_get_transformation_matrix(&a, &s, &ang, &t);
    vemo_get_identity_matrix(&b);
    b.m[0] = 2;
    b.m[9] = 1;
    // The product is ordered so that applying ab equals applying a first and b second, which the
    // three checks below compare.
    vemo_matrix_mul(&a, &b, &ab);
    vemo_vector step, direct;
    vemo_apply_matrix(&a, &p, &step);
    vemo_apply_matrix(&b, &step, &step);
    vemo_apply_matrix(&ab, &p, &direct);
    EXPECT_NEAR(step.x, direct.x, 1e-4);
    EXPECT_NEAR(step.y, direct.y, 1e-4);
    EXPECT_NEAR(step.z, direct.z, 1e-4);
}
