#include "ui/widgets/LevelMeter.h"

#include "ui/widgets/Palette.h"

namespace corvane
{
LevelMeter::LevelMeter (juce::Colour segmentColour)
    : colour (segmentColour)
{
    setInterceptsMouseClicks (false, false);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevel (float peak)
{
    // Capped at +48 dBFS only so that a broken (infinite) peak cannot stick the bar forever.
    const auto db = peak > 0.0f ? juce::jlimit (-48.0f, 48.0f, 20.0f * std::log10 (peak)) : -48.0f;
    const auto target = (db + 48.0f) / 48.0f;
    const auto litBefore = getNumLitSegments();
    level = juce::jmax (level - 0.025f, target);
    // The picture is the number of lit segments; at rest nothing is repainted.
    if (getNumLitSegments() != litBefore)
        repaint();
}

int LevelMeter::getNumLitSegments() const noexcept
{
    return juce::roundToInt (level * (float) numSegments);
}

juce::Colour LevelMeter::getSegmentColour (int index) const noexcept
{
    if (index >= getNumLitSegments())
        return juce::Colour (palette::segmentUnlit);
    return index >= 19 ? juce::Colour (palette::accentPink) : colour;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto s = ((float) getWidth() - 63.0f) / (float) numSegments;
    if (s <= 0.0f)
        return;

    const auto h = (float) getHeight();
    for (int i = 0; i < numSegments; ++i)
    {
        g.setColour (getSegmentColour (i));
        g.fillRoundedRectangle ((float) i * (s + 3.0f), 0.0f, s, h, 1.5f);
    }
}
} // namespace corvane
