// The vectorised exp, log and tanh against the C library's double-precision functions, over
// the whole float range (every 97th bit pattern of the positive floats, with both signs where
// the function takes them), to the bounds FastMath.h states.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/dsp/FastMath.h"

namespace corvane::test
{
namespace
{
// Copies the bits instead of casting a pointer, because reading an integer through a float pointer
// is undefined behaviour in C++.
float fromBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Keeps the largest absolute and the largest relative error separately, each with the input it
// occurred at, since the two peaks can fall on different inputs.
struct Worst
{
    double absolute = 0.0, relative = 0.0;
    float absoluteAt = 0.0f, relativeAt = 0.0f;
};

// Every 97th positive finite float in [lo, hi], both signs when asked.
Worst sweep (float lo, float hi, bool bothSigns, const std::function<float (float)>& fast, const std::function<double (double)>& exact,
             double relativeFloor = 0.0)
{
    Worst w;
    // 0x7f800000 is the bit pattern of positive infinity, so stopping below it leaves out infinity
    // and every NaN. Counting up from zero takes in the denormals.
    for (uint64_t b = 0; b < 0x7f800000u; b += 97)
    {
        const float m = fromBits ((uint32_t) b);
        for (float x : { m, -m })
        {
            if ((x < 0.0f && ! bothSigns) || x < lo || x > hi)
                continue;
            const double want = exact ((double) x);
            const double e = std::abs ((double) fast (x) - want);
            if (e > w.absolute)
                w = { e, w.relative, x, w.relativeAt };
            // The floor stands in as divisor when the expected value is smaller. With tanh and a
            // floor of 1e-30, an input of zero gives 0 / 1e-30 rather than 0 / 0.
            const double r = e / std::max (std::abs (want), relativeFloor);
            if (r > w.relative)
            {
                w.relative = r;
                w.relativeAt = x;
            }
        }
    }
    return w;
}
} // namespace

TEST (FastMath, ExpIsWithinItsBoundOverItsRangeAndClampsOutside)
{
    const auto w = sweep (-87.0f, 88.0f, true, [] (float x) { return fastExp (x); }, [] (double x) { return std::exp (x); });
    EXPECT_LE (w.relative, 3.0e-7) << "at " << w.relativeAt;
    EXPECT_GT (fastExp (-200.0f), 0.0f);
    EXPECT_LE (fastExp (-200.0f), 1.2e-38f);
    EXPECT_NEAR (fastExp (1000.0f), std::exp (88.0f), 1e32f);
    EXPECT_TRUE (std::isfinite (fastExp (INFINITY)));
    EXPECT_TRUE (std::isnan (fastExp (NAN)));
    EXPECT_EQ (fastExp (0.0f), 1.0f);
}

TEST (FastMath, LogIsWithinItsBoundForEveryPositiveNormalFloat)
{
    // The logarithm passes through zero at 1, where a relative error would blow up, so this
    // stretch is held to an absolute bound.
    const auto near1 = sweep (0.5f, 2.0f, false, [] (float x) { return fastLog (x); }, [] (double x) { return std::log (x); });
    EXPECT_LE (near1.absolute, 2.0e-7) << "at " << near1.absoluteAt;
    // Both functions return 1 inside [0.5, 2], which makes the error there zero and leaves the
    // relative bound to the rest of the range.
    const auto outside = sweep (1.17549435e-38f, 3.4e38f, false, [] (float x) { return x >= 0.5f && x <= 2.0f ? 1.0f : fastLog (x); },
                                [] (double x) { return x >= 0.5 && x <= 2.0 ? 1.0 : std::log (x); });
    EXPECT_LE (outside.relative, 3.0e-7) << "at " << outside.relativeAt;
    EXPECT_EQ (fastLog (1.0f), 0.0f);
    // Zero, negatives and denormals must all give the logarithm of the smallest normal float,
    // about -87.3, instead of minus infinity or NaN.
    for (float x : { 0.0f, -1.0f, 1.0e-40f, -INFINITY })
        EXPECT_NEAR (fastLog (x), std::log (1.17549435e-38f), 1e-5f) << x;
    EXPECT_TRUE (std::isnan (fastLog (NAN)));
}

TEST (FastMath, TanhIsWithinItsBoundEverywhereAndSaturatesExactly)
{
    const auto w = sweep (-INFINITY, INFINITY, true, [] (float x) { return fastTanh (x); }, [] (double x) { return std::tanh (x); },
                          1.0e-30);
    EXPECT_LE (w.absolute, 4.0e-7) << "at " << w.absoluteAt;
    EXPECT_LE (w.relative, 1.0e-6) << "at " << w.relativeAt;
    const auto tiny = sweep (-1.0e-30f, 1.0e-30f, true, [] (float x) { return fastTanh (x); }, [] (double x) { return x; });
    EXPECT_LE (tiny.absolute, 1.0e-36) << "at " << tiny.absoluteAt;
    for (float x : { 8.0f, 9.1f, 20.0f, 1e30f, INFINITY })
    {
        EXPECT_LE (fastTanh (x), 1.0f) << x;
        EXPECT_GE (fastTanh (x), 1.0f - 4.0e-7f) << x;
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;
    }
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    // Negative zero compares equal to zero, so the sign bit has to be read to show that the sign
    // was kept.
    EXPECT_TRUE (std::signbit (fastTanh (-0.0f)));
    EXPECT_NEAR (fastTanh (1.0e-30f), 1.0e-30f, 1.0e-36f);
    EXPECT_TRUE (std::isnan (fastTanh (NAN)));
}

TEST (FastMath, BlocksAgreeWithTheOneValueFormWhateverTheLengthAndAlignment)
{
    // 23 elements hold the largest offset plus the longest block, 3 + 20.
    float x[23], y[23];
    for (int i = 0; i < 23; ++i)
        x[i] = -3.0f + 0.27f * (float) i;
    for (int offset : { 0, 1, 3 })
        for (int n : { 0, 1, 4, 7, 20 })
        {
            tanhBlock (x + offset, y, n, 1.7f, 0.5f);
            // Exact equality, so the block form has to round like the single-value form, with the
            // drive applied before tanh and the gain after it.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (y[i], fastTanh (1.7f * x[offset + i]) * 0.5f) << offset << " " << n << " " << i;
        }
}
} // namespace corvane::test
