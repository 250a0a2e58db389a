/*
 * Turns peak magnitudes and block powers into a segmented level bar with held peak, clip mark and
 * loudness text. LoudnessReadout keeps a short sliding window of powers and a growing list of
 * overlapping means, and works out both readings from them on request. LevelMeter feeds it through
 * addLoudnessBlock() and takes peaks through setLevel(); both compare what would be drawn before
 * and after, so an unchanged picture costs no repaint. The area getters decide where each part
 * goes, and paint() draws from them and the stored state.
 */
#include "ui/widgets/LevelMeter.h"

#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <cmath>
#include <limits>

namespace corvane
{
namespace
{
// Zero power has no logarithm, so it becomes -infinity, which lufsText() shows as "--". A power of
// 0.01 gives -0.691 - 20 = -20.691.
double toLufs (double power) noexcept
{
    return power > 0.0 ? -0.691 + 10.0 * std::log10 (power) : -std::numeric_limits<double>::infinity();
}

juce::String lufsText (double lufs)
{
    return std::isfinite (lufs) ? juce::String (lufs, 1) : juce::String ("--");
}

juce::Font meterFont()
{
    return makeFont (9.0f, true, 0.0f);
}
} // namespace

void LoudnessReadout::addBlock (double power)
{
    // A NaN or infinity stored here would spoil each later sum, in `gated` until the next reset,
    // so such a block counts as silence.
    if (! std::isfinite (power) || power < 0.0)
        power = 0.0;
    recent.push_back (power);
    if (recent.size() > 30)
        recent.erase (recent.begin());
    // The first 400 ms mean appears with the fourth block. From then on each new block adds one
    // that shares three blocks with the mean before it.
    if (recent.size() >= 4)
    {
        double sum = 0.0;
        for (size_t i = recent.size() - 4; i < recent.size(); ++i)
            sum += recent[i];
        gated.push_back (sum / 4.0);
    }
}

// `recent` stays, so the short-term reading carries on across a reset.
void LoudnessReadout::reset()
{
    gated.clear();
}

double LoudnessReadout::getShortTermLufs() const noexcept
{
    if (recent.empty())
        return -std::numeric_limits<double>::infinity();
    // Divides by the number of blocks held, so the reading is already valid before the window has
    // filled.
    double sum = 0.0;
    for (auto p : recent)
        sum += p;
    return toLufs (sum / (double) recent.size());
}

double LoudnessReadout::getIntegratedLufs() const noexcept
{
    // Returns 0 when no block passes the gate. Passing blocks have positive power, so 0 cannot be
    // mistaken for a real mean.
    const auto meanAbove = [this] (double gateLufs) {
        double sum = 0.0;
        int n = 0;
        for (auto p : gated)
            if (toLufs (p) > gateLufs)
            {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const auto ungated = meanAbove (-70.0);
    if (ungated <= 0.0)
        return -std::numeric_limits<double>::infinity();
    // The first mean sets the gate for the second pass. With powers 1.0 and 0.01 (-0.691 and
    // -20.691) the mean 0.505 reads about -3.66, the gate falls at -13.66, the quiet block drops
    // out and the result is -0.691.
    return toLufs (meanAbove (toLufs (ungated) - 10.0));
}

LevelMeter::LevelMeter (juce::Colour segmentColour, bool showsLoudness)
    : colour (segmentColour), withLoudness (showsLoudness)
{
    setTooltip (showsLoudness ? "Output: peak, held peak and clip mark; short-term (S, 3 s) and integrated (I) loudness in LUFS. "
                                "Click to clear the clip mark and start the integrated loudness again"
                              : "Input: peak, held peak and clip mark. Click to clear the clip mark");
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevel (float peak)
{
    setLevel (peak, juce::Time::getMillisecondCounterHiRes());
}

void LevelMeter::setLevel (float peak, double nowMs)
{
    // Capped at +48 dBFS only so that a broken (infinite) peak cannot stick the bar forever.
    const auto db = peak > 0.0f ? juce::jlimit (-48.0f, 48.0f, 20.0f * std::log10 (peak)) : -48.0f;
    // Maps -48..0 dB to 0..1: a peak of 0.5 is about -6 dB and gives 0.87. A peak over full scale
    // gives more than 1, which simply lights the whole bar.
    const auto target = (db + 48.0f) / 48.0f;
    const auto litBefore = getNumLitSegments();
    level = juce::jmax (level - 0.025f, target);

    const auto peakTextBefore = getPeakText();
    const auto clippedBefore = clipped;
    const auto peakDb = peak > 0.0f && std::isfinite (peak) ? 20.0f * std::log10 (peak) : -200.0f;
    // An equal peak also renews the hold time. Once the hold has run out the current peak takes
    // over, even if it is far lower. A non-finite peak counts as -200 dB here, so it never shows
    // as a number.
    if (peakDb >= heldPeakDb || nowMs - heldAtMs > peakHoldMs)
    {
        heldPeakDb = peakDb;
        heldAtMs = nowMs;
    }
    // Latched: quieter peaks leave the mark lit until resetHolds().
    clipped = clipped || peak >= 1.0f;

    // At rest nothing is repainted: only the lit segments, the number and the mark are drawn.
    if (getNumLitSegments() != litBefore || clipped != clippedBefore || (hasRoom() && getPeakText() != peakTextBefore))
        repaint();
}

void LevelMeter::addLoudnessBlock (double power)
{
    loudness.addBlock (power);
    const auto text = getLoudnessText();
    // Compares the text and not the values, so changes below the one decimal shown cause no
    // repaint.
    if (text != shownLoudness)
    {
        shownLoudness = text;
        if (hasRoom())
            repaint (getLoudnessTextArea().getSmallestIntegerContainer());
    }
}

void LevelMeter::resetHolds()
{
    clipped = false;
    // -200 is below what getPeakText() shows, so the number reads "PEAK --" until the next
    // setLevel().
    heldPeakDb = -200.0f;
    loudness.reset();
    repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    resetHolds();
}

int LevelMeter::getNumLitSegments() const noexcept
{
    return juce::roundToInt (level * (float) numSegments);
}

juce::Colour LevelMeter::getSegmentColour (int index) const noexcept
{
    if (index >= getNumLitSegments())
        return juce::Colour (palette::segmentUnlit);
    // Segment 19 lights once the rounded count reaches 20, at a level of about 19.5 / 22, or
    // roughly -5.5 dB.
    return index >= 19 ? juce::Colour (palette::accentPink) : colour;
}

juce::Rectangle<float> LevelMeter::getBarArea() const noexcept
{
    if (! hasRoom())
        return getLocalBounds().toFloat();
    // The 14 pixels kept free on the right hold the 10 pixel clip mark and a 4 pixel gap.
    return { 0.0f, 14.0f, (float) getWidth() - 14.0f, 12.0f };
}

juce::Rectangle<float> LevelMeter::getClipArea() const noexcept
{
    if (! hasRoom())
        return {};
    return { (float) getWidth() - 10.0f, 14.0f, 10.0f, 12.0f };
}

juce::Rectangle<float> LevelMeter::getPeakTextArea() const noexcept
{
    if (! hasRoom())
        return {};
    // Measured from a fixed sample text, so the area, and the loudness text that ends beside it,
    // does not shift as the digits change.
    const auto w = std::ceil (meterFont().getStringWidthFloat ("PEAK -48.0 dB")) + 2.0f;
    return { (float) getWidth() - w, 0.0f, w, 12.0f };
}

juce::Rectangle<float> LevelMeter::getLoudnessTextArea() const noexcept
{
    if (! hasRoom() || ! withLoudness)
        return {};
    return { 0.0f, 0.0f, juce::jmax (0.0f, getPeakTextArea().getX() - 6.0f), 12.0f };
}

juce::String LevelMeter::getPeakText() const
{
    return heldPeakDb > -48.0f ? "PEAK " + juce::String (heldPeakDb, 1) + " dB" : juce::String ("PEAK --");
}

juce::String LevelMeter::getLoudnessText() const
{
    return "S " + lufsText (loudness.getShortTermLufs()) + "  I " + lufsText (loudness.getIntegratedLufs()) + " LUFS";
}

std::vector<std::pair<juce::String, juce::Rectangle<float>>> LevelMeter::getScaleLabels() const
{
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> labels;
    if (! hasRoom())
        return labels;
    const auto bar = getBarArea();
    const auto font = meterFont();
    for (const auto db : { -48, -36, -24, -12, -6, 0 })
    {
        const auto text = juce::String (db);
        const auto w = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
        const auto x = bar.getX() + bar.getWidth() * (float) (db + 48) / 48.0f;
        // Centred on its level, then pushed inwards so that the outer labels are not cut off at
        // the edges.
        labels.push_back ({ text, { juce::jlimit (0.0f, (float) getWidth() - w, x - w * 0.5f), bar.getBottom() + 2.0f, w, 11.0f } });
    }
    return labels;
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bar = getBarArea();
    // 63 is the 21 gaps of 3 pixels between 22 segments. A 286 pixel bar gives segments of about
    // 10.1 pixels; at 63 pixels or less nothing at all is drawn.
    const auto s = (bar.getWidth() - 63.0f) / (float) numSegments;
    if (s <= 0.0f)
        return;

    for (int i = 0; i < numSegments; ++i)
    {
        g.setColour (getSegmentColour (i));
        g.fillRoundedRectangle (bar.getX() + (float) i * (s + 3.0f), bar.getY(), s, bar.getHeight(), 1.5f);
    }

    if (! hasRoom())
        return;

    const auto clip = getClipArea();
    g.setColour (clipped ? juce::Colour (0xffff3b3b) : juce::Colour (palette::segmentUnlit));
    g.fillRoundedRectangle (clip, 2.0f);

    g.setFont (meterFont());
    g.setColour (juce::Colour (palette::dimText));
    for (const auto& [text, area] : getScaleLabels())
        g.drawText (text, area, juce::Justification::centred, false);

    g.setColour (juce::Colour (clipped ? 0xffff3b3b : palette::secondaryText));
    g.drawText (getPeakText(), getPeakTextArea(), juce::Justification::centredRight, false);
    if (withLoudness)
    {
        g.setColour (juce::Colour (palette::mainText));
        g.drawText (getLoudnessText(), getLoudnessTextArea(), juce::Justification::centredLeft, false);
    }
}
} // namespace corvane
