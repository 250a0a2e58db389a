/*
 * Draws the gain-reduction gauge from `value`: a scale arc with ticks, a needle and a numeric
 * read-out. The needle, ticks and labels all take their angle from needleAngle() and their
 * position from onGauge(), which keeps them aligned. The pivot, centred 6 pixels above the bottom
 * edge, is worked out separately in labelBounds(), needleLine() and paint() and must be the same
 * in all three.
 */
#include "ui/widgets/GrMeter.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
namespace
{
// Angle 0 points straight up and positive angles turn clockwise, hence sine for x and a subtracted
// cosine for y, which grows downwards.
juce::Point<float> onGauge (juce::Point<float> pivot, float radius, float angle)
{
    return { pivot.x + radius * std::sin (angle), pivot.y - radius * std::cos (angle) };
}
} // namespace

GrMeter::GrMeter()
{
    setInterceptsMouseClicks (false, false);
}

GrMeter::~GrMeter() = default;

float GrMeter::needleAngle (float reductionDb) noexcept
{
    // NaN reads as no reduction.
    const auto v = reductionDb > 0.0f ? juce::jmin (reductionDb, 20.0f) : 0.0f;
    // Linear in dB across 110 degrees: 5 dB gives 55 - 27.5 = 27.5 degrees, and 10 dB points
    // straight up.
    return juce::degreesToRadians (55.0f - 110.0f * v / 20.0f);
}

juce::String GrMeter::readoutText (float reductionDb)
{
    // Values that would print as "-0.0" become "0.0 dB"; the negated test also catches NaN and
    // negative input. Large values aren't limited here, so 26 dB reads "-26.0 dB" while the needle
    // rests at 20.
    if (! (reductionDb >= 0.05f))
        return "0.0 dB";
    return "-" + juce::String (reductionDb, 1) + " dB";
}

juce::Rectangle<float> GrMeter::labelBounds (int tick, float w, float h)
{
    // Outside the scale, beyond the needle's reach: the needle at rest lies on the "0" tick.
    const auto centre = onGauge ({ w * 0.5f, h - 6.0f }, labelRadius, needleAngle ((float) tick));
    // For w 200 and h 120, tick 10 is centred at (100, 18), so its box starts at (88, 11).
    return { centre.x - 12.0f, centre.y - 7.0f, 24.0f, 14.0f };
}

juce::Line<float> GrMeter::needleLine (float reductionDb, float w, float h)
{
    const juce::Point<float> pivot (w * 0.5f, h - 6.0f);
    return { pivot, onGauge (pivot, needleLength, needleAngle (reductionDb)) };
}

void GrMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Point<float> pivot (w * 0.5f, h - 6.0f);

    g.setColour (juce::Colour (palette::darkest));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 10.0f, 1.0f);

    const auto font = makeFont (10.0f, true, 0.0f);
    g.setFont (font);
    g.setColour (juce::Colour (palette::dimText));
    g.drawText ("GR", juce::Rectangle<float> (12.0f, 8.0f, 40.0f, 14.0f), juce::Justification::centredLeft, false);

    // Has to match the 55 degrees in needleAngle(), or the end ticks would leave the arc.
    const auto edge = juce::degreesToRadians (55.0f);
    juce::Path scale;
    scale.addCentredArc (pivot.x, pivot.y, 84.0f, 84.0f, 0.0f, -edge, edge, true);
    g.setColour (juce::Colour (palette::meterScale));
    g.strokePath (scale, juce::PathStrokeType (1.5f));

    g.setColour (juce::Colour (palette::secondaryText));
    for (const int tick : { 20, 15, 10, 5, 0 })
    {
        const auto angle = needleAngle ((float) tick);
        g.drawLine ({ onGauge (pivot, 84.0f, angle), onGauge (pivot, 76.0f, angle) }, 1.5f);
        g.drawText (juce::String (tick), labelBounds (tick, w, h), juce::Justification::centred, false);
    }

    // The wide translucent line is the glow beneath the needle. The hub follows later so that it
    // covers the needle's pivot end.
    const auto needle = needleLine (value, w, h);
    g.setColour (juce::Colour (palette::accent).withAlpha (0.35f));
    g.drawLine (needle, 7.0f);
    g.setColour (juce::Colour (palette::meterNeedle));
    g.drawLine (needle, 2.2f);

    const juce::Rectangle<float> hub (pivot.x - 5.0f, pivot.y - 5.0f, 10.0f, 10.0f);
    g.setColour (juce::Colour (palette::knobTrack));
    g.fillEllipse (hub);
    g.setColour (juce::Colour (palette::accent));
    g.drawEllipse (hub, 1.5f);

    const juce::Rectangle<float> box (w - 66.0f, 8.0f, 56.0f, 18.0f);
    g.setColour (juce::Colour (palette::accent).withAlpha (0.12f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (palette::accent));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);
    g.setColour (juce::Colour (palette::mainText));
    g.setFont (makeFont (10.5f, true, 0.0f));
    g.drawText (readoutText (value), box, juce::Justification::centred, false);
}
} // namespace corvane
