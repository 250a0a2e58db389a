/*
 * Pins down how a tempo is made usable and which musical times follow from it. The first test
 * fixes the clamp to 30 to 300 BPM and expects three consumers to treat a broken tempo as they
 * treat 30. The second turns a tempo and a division index into cycles per second.
 */
#include <gtest/gtest.h>

#include "engine/TempoSync.h"
#include "engine/dsp/SpaceMath.h"

#include <cmath>
#include <limits>

using namespace corvane;

TEST (TempoSync, SanitiserMapsEveryBadTempoIntoRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] {
        { std::numeric_limits<double>::quiet_NaN(), minTempoBpm },
        { inf, minTempoBpm },
        { -inf, minTempoBpm },
        { 0.0, minTempoBpm },
        { -120.0, minTempoBpm },
        { 1.0e300, maxTempoBpm },
        { 29.0, 30.0 },
        { 93.5, 93.5 },
        { 300.5, 300.0 },
    };
    // The comparison is exact, so a NaN that got through would fail, as NaN equals nothing.
    // Infinity goes to the minimum, while the finite 1.0e300 goes to the maximum.
    for (const auto& [in, out] : cases)
        EXPECT_EQ (sanitiseTempo (in), out) << in;

    // Each consumer goes through it.
    EXPECT_EQ (syncedRateHz (std::nan (""), 2), syncedRateHz (30.0, 2));
    EXPECT_EQ (SpaceMath::preDelayMs (60.0f, true, std::nan ("")), SpaceMath::preDelayMs (60.0f, true, 30.0));
    EXPECT_EQ (SpaceMath::delayTimeSamples (3, inf, 48000.0), SpaceMath::delayTimeSamples (3, 30.0, 48000.0));
}

TEST (TempoSync, RateIsOneCyclePerDivision)
{
    struct Case
    {
        double bpm;
        int division;
        double hz;
    };
    // At 120 BPM two beats pass per second: a quarter gives 2 Hz, a dotted quarter 2 / 1.5 = 4/3
    // Hz.
    const Case cases[] = {
        { 120.0, 2, 2.0 },       // "1/4"
        { 120.0, 0, 0.5 },       // "1/1"
        { 120.0, 7, 6.0 },       // "1/8T"
        { 120.0, 9, 12.0 },      // "1/16T"
        { 120.0, 10, 16.0 },     // "1/32"
        { 120.0, 3, 4.0 / 3.0 }, // "1/4D"
        { 0.0, 2, 0.5 },         // tempo 0 acts as 30
        { -80.0, 0, 0.125 },
        { 1000.0, 10, 40.0 }, // tempo capped at 300
        { 120.0, -4, 0.5 },   // index clamps to "1/1"
        { 120.0, 25, 16.0 },  // ... and to "1/32"
    };
    for (const auto& c : cases)
        EXPECT_NEAR (syncedRateHz (c.bpm, c.division), c.hz, 1.0e-12) << c.bpm << " bpm, division " << c.division;

    EXPECT_DOUBLE_EQ (syncedRateHz (std::numeric_limits<double>::quiet_NaN(), 2), 0.5);
}
