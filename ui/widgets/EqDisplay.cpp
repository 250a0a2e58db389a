/*
 * Draws an equaliser's response curve over a spectrum and lets the mouse drag one handle per band.
 * Parameters are the source of truth: update() copies them into cached members, and the handles,
 * curve, cut regions and labels are all computed from that cache, so nothing new shows until
 * update() has run. Mouse edits go the other way, written to the parameters through the host and
 * read back with update(). A drag is a begin/end gesture pair held open from mouseDown to mouseUp,
 * with dragBand as the marker that one is open.
 */
#include "ui/widgets/EqDisplay.h"

#include "engine/EngineConstants.h"
#include "engine/dsp/EqDesign.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

namespace corvane
{
namespace
{
// These four tables are parallel: one index selects a band's name and its gain, frequency and
// on/off parameters, and the same index goes to makeBandCoefficients. Reorder or extend them
// together, in step with numBands.
constexpr const char* bandNames[] = { "LOW", "LOW MID", "HIGH MID", "HIGH" };
constexpr const char* gainIds[] = { "body", "mud", "presence", "air" };
constexpr const char* freqIds[] = { "bodyFreq", "mudFreq", "presenceFreq", "airFreq" };
constexpr const char* onIds[] = { "bodyOn", "mudOn", "presenceOn", "airOn" };
// The curve is computed at this fixed rate whatever rate the audio runs at. Half of it, 24 kHz,
// lies above the 20 kHz right edge, so each plotted frequency stays below Nyquist.
constexpr double curveSampleRate = 48000.0;
// Wider than the drawn handle, which is 9 to 11 pixels across, so a near miss still grabs it.
constexpr float hitRadius = 14.0f;

// A parameter stores its value as 0 to 1; this turns it into real units such as dB or Hz, which is
// what the cache holds.
float parameterValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

// Looks up the parameters once and keeps raw pointers, so the parameter state must outlive this
// component. An unknown ID gives a null pointer, which later methods check for before use. The
// cached values are not read here but by the first update().
EqDisplay::EqDisplay (juce::AudioProcessorValueTreeState& parameterState)
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        gainParams[b] = parameterState.getParameter (gainIds[b]);
        freqParams[b] = parameterState.getParameter (freqIds[b]);
        // Switches and cut frequencies are read through the state's atomics, which already hold
        // real units, so they skip the conversion gains and frequencies need.
        onValues[b] = parameterState.getRawParameterValue (onIds[b]);
    }
    consoleValue = parameterState.getRawParameterValue ("eqConsole");
    lowCutValue = parameterState.getRawParameterValue ("lowCut");
    highCutValue = parameterState.getRawParameterValue ("highCut");
    setMouseCursor (juce::MouseCursor::CrosshairCursor);

    // Item IDs start at 1 because a combo box reserves 0 for "nothing selected".
    analyserChoice.addItemList ({ "PRE", "POST", "BOTH", "OFF" }, 1);
    analyserChoice.setTooltip ("Spectrum behind the curve: the voice before the chain (PRE), after it (POST), both, or none");
    analyserChoice.setComponentID ("analyserChoice");
    analyserChoice.getProperties().set ("fontSize", 9.0);
    addAndMakeVisible (analyserChoice);
}

void EqDisplay::resized()
{
    analyserChoice.setBounds (getWidth() - 64, 4, 60, 16);
}

// The spectrum has its own vertical scale, separate from the gain scale of the curve: 0 dB is the
// top edge and spectrumBottomDb the bottom edge. Levels beyond either end are held at that edge.
float EqDisplay::spectrumDbToY (float db, float height) noexcept
{
    return juce::jlimit (0.0f, 1.0f, db / spectrumBottomDb) * height;
}

// A null pointer hides that spectrum; its old levels stay stored but are not drawn. Levels are
// copied, so the pointers need to be valid only during the call.
void EqDisplay::setSpectrum (const Spectrum* before, const Spectrum* after)
{
    showPre = before != nullptr;
    showPost = after != nullptr;
    if (before != nullptr)
        pre = *before;
    if (after != nullptr)
        post = *after;
    repaint();
}

juce::Rectangle<float> EqDisplay::getLowCutRegion() const noexcept
{
    if (isLowCutOff (lowCut))
        return {};
    // A cut below 20 Hz maps to a negative x; the limit turns that into zero width, which callers
    // treat like a cut that is off.
    return { 0.0f, 0.0f, juce::jmax (0.0f, frequencyToX (lowCut, (float) getWidth())), (float) getHeight() };
}

juce::Rectangle<float> EqDisplay::getHighCutRegion() const noexcept
{
    if (isHighCutOff (highCut))
        return {};
    // A cut above 20 kHz maps beyond the right edge, so x is held at the width and the region
    // becomes empty.
    const auto x = juce::jmin ((float) getWidth(), frequencyToX (highCut, (float) getWidth()));
    return { x, 0.0f, (float) getWidth() - x, (float) getHeight() };
}

EqDisplay::~EqDisplay() = default;

// Logarithmic axis of three decades, 20 Hz at the left edge and 20 kHz at the right. At width 300,
// 200 Hz lands on 100 and 2 kHz on 200. The result is not clamped, and the frequency must be above
// zero.
float EqDisplay::frequencyToX (float frequencyHz, float width) noexcept
{
    return std::log10 (frequencyHz / 20.0f) * width / 3.0f;
}

// Inverse of frequencyToX within the display: at width 300, x = 100 gives 20 * 1000^(1/3) = 200
// Hz. Positions outside are clamped to 20 Hz or 20 kHz, and a zero width gives 20 Hz instead of
// dividing by zero.
float EqDisplay::xToFrequency (float x, float width) noexcept
{
    const auto proportion = width > 0.0f ? juce::jlimit (0.0f, 1.0f, x / width) : 0.0f;
    return 20.0f * std::pow (1000.0f, proportion);
}

// 0 dB sits at mid-height and +/-18 dB lies 8 pixels inside the edges. At height 200, +12 dB gives
// 100 - 12/18 * 92, about 38.7. Not clamped; mouseDrag carries the inverse of this formula, so
// change both together.
float EqDisplay::gainToY (float gainDb, float height) noexcept
{
    return height * 0.5f - (gainDb / 18.0f) * (height * 0.5f - 8.0f);
}

// Compares each parameter with its cached copy and repaints only if something differs, so frequent
// calls cost little while nothing moves. A missing parameter leaves its cached value as it was.
void EqDisplay::update()
{
    bool changed = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (gainParams[b] != nullptr)
        {
            const auto gain = parameterValue (*gainParams[b]);
            changed = changed || gain != bandGain[b];
            bandGain[b] = gain;
        }
        if (freqParams[b] != nullptr)
        {
            const auto freq = parameterValue (*freqParams[b]);
            changed = changed || freq != bandFreq[b];
            bandFreq[b] = freq;
        }
        if (onValues[b] != nullptr)
        {
            const auto on = onValues[b]->load() > 0.5f;
            changed = changed || on != bandOn[b];
            bandOn[b] = on;
        }
    }
    if (consoleValue != nullptr)
    {
        const auto on = consoleValue->load() > 0.5f;
        changed = changed || on != console;
        console = on;
    }
    // The cached side is a pointer so that one loop can write back to either member.
    for (auto [value, cached] : { std::pair { lowCutValue, &lowCut }, std::pair { highCutValue, &highCut } })
        if (value != nullptr && value->load() != *cached)
        {
            *cached = value->load();
            changed = true;
        }
    if (changed)
        repaint();
}

// Only the drawn height is limited, to 6 pixels from the edges, so a handle stays visible and
// grabbable at extreme gains. Painting, hit testing and the readout share this position.
juce::Point<float> EqDisplay::getHandlePosition (int band) const noexcept
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto y = gainToY (bandGain[(size_t) band], h);
    return { frequencyToX (bandFreq[(size_t) band], w), juce::jmax (6.0f, juce::jmin (h - 6.0f, y)) };
}

// Returns the nearest band whose handle is closer than hitRadius, or -1. The strict comparison
// means exactly 14 pixels misses, and of two equally near handles the lower band wins.
int EqDisplay::findBandAt (juce::Point<float> position) const noexcept
{
    int best = -1;
    float bestDistance = hitRadius;
    for (int b = 0; b < numBands; ++b)
    {
        const auto distance = getHandlePosition (b).getDistanceFrom (position);
        if (distance < bestDistance)
        {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

juce::String EqDisplay::formatFrequency (float hz)
{
    // The unit is chosen after rounding, so 999.6 Hz reads "1.0 kHz" and not "1000 Hz", while
    // 999.4 Hz reads "999 Hz".
    return juce::roundToInt (hz) < 1000 ? juce::String (juce::roundToInt (hz)) + " Hz" : juce::String (hz / 1000.0f, 1) + " kHz";
}

juce::String EqDisplay::getReadoutText (int band) const
{
    const auto b = (size_t) band;
    const auto freqText = formatFrequency (bandFreq[b]);
    // Negative numbers bring their own sign, so a plus is added from zero up: 0 dB reads "+0.0
    // dB". A band that is off shows OFF even though its gain is kept.
    const auto gainText = bandOn[b] ? (bandGain[b] >= 0.0f ? "+" : "") + juce::String (bandGain[b], 1) + " dB"
                                    : juce::String ("OFF");
    return juce::String (bandNames[b]) + "  " + freqText + "  " + gainText;
}

// Samples the combined response every second pixel. The cut filters are not part of the curve;
// they appear only as shaded regions.
juce::Path EqDisplay::createResponsePath() const
{
    const auto w = getWidth();
    const auto h = (float) getHeight();

    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, numBands> sets;
    // A band that is off is designed with 0 dB gain, so its cached gain survives for when it is
    // switched on again.
    for (size_t b = 0; b < (size_t) numBands; ++b)
        sets[b] = makeBandCoefficients (curveSampleRate, (int) b, bandOn[b] ? bandGain[b] : 0.0f, console, bandFreq[b]);

    juce::Path path;
    for (int x = 0; x <= w; x += 2)
    {
        const auto f = (double) xToFrequency ((float) x, (float) w);
        double magnitude = 1.0;
        // Bands in series multiply their magnitudes, which adds their decibels: +6 dB and -6 dB at
        // one frequency cancel to 0 dB. A null set counts as no change.
        for (auto& set : sets)
            if (set != nullptr)
                magnitude *= set->getMagnitudeForFrequency (f, curveSampleRate);
        // The logarithm of zero is minus infinity, so silence and anything lower than -60 dB are
        // drawn at -60 dB.
        const auto db = magnitude > 0.0 ? juce::jmax (-60.0, 20.0 * std::log10 (magnitude)) : -60.0;
        const auto y = gainToY ((float) db, h);
        if (x == 0)
            path.startNewSubPath ((float) x, y);
        else
            path.lineTo ((float) x, y);
    }
    return path;
}

// Runs back along the 0 dB line at mid-height, so the fill lies between the curve and that line:
// above it for boosts, below it for cuts.
juce::Path EqDisplay::createAreaPath (const juce::Path& response) const
{
    auto area = response;
    if (area.isEmpty())
        return area;
    area.lineTo ((float) getWidth(), (float) getHeight() * 0.5f);
    area.lineTo (0.0f, (float) getHeight() * 0.5f);
    area.closeSubPath();
    return area;
}

// Layers are painted back to front: background, cut shading, grid, spectra, curve, labels,
// handles, readout. Moving a step changes what covers what.
void EqDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto accent = juce::Colour (palette::accent);
    const auto white = juce::Colour (palette::white);

    g.setColour (juce::Colour (palette::darkest));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (juce::Colour (palette::cardBorder));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 8.0f, 1.0f);

    // What the cuts take away, shaded.
    for (const auto& [region, left] : { std::pair { getLowCutRegion(), true }, std::pair { getHighCutRegion(), false } })
    {
        if (region.isEmpty())
            continue;
        g.setColour (juce::Colour (palette::accentPink).withAlpha (0.10f));
        g.fillRect (region);
        g.setColour (juce::Colour (palette::accentPink).withAlpha (0.6f));
        // The edge line lies inside the region, on the side facing the frequencies the cut keeps.
        g.fillRect (left ? region.getRight() - 1.0f : region.getX(), 0.0f, 1.0f, h);
    }

    for (const auto f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const bool decade = f == 100.0f || f == 1000.0f || f == 10000.0f;
        g.setColour (white.withAlpha (decade ? 0.12f : 0.05f));
        // Whole pixel positions keep the one-pixel grid lines sharp instead of smeared over two
        // columns.
        g.fillRect ((float) juce::roundToInt (frequencyToX (f, w)), 0.0f, 1.0f, h);
    }
    g.setColour (white.withAlpha (0.14f));
    g.fillRect (0.0f, (float) juce::roundToInt (h * 0.5f), w, 1.0f);
    g.setColour (white.withAlpha (0.05f));
    for (const auto db : { 12.0f, 6.0f, -6.0f, -12.0f })
        g.fillRect (0.0f, (float) juce::roundToInt (gainToY (db, h)), w, 1.0f);

    // The spectrum: the input as a soft grey field, the output as a line in the accent.
    const auto spectrumPath = [&] (const Spectrum& levels, bool closed) {
        juce::Path path;
        for (int i = 0; i < numSpectrumPoints; ++i)
        {
            // Points are spread evenly over a logarithmic axis, so the levels must be spaced
            // logarithmically from 20 Hz to 20 kHz to line up with the curve. At least two points
            // are needed for the division.
            const auto x = (float) i / (float) (numSpectrumPoints - 1) * w;
            const auto y = spectrumDbToY (levels[(size_t) i], h);
            // The closed form starts on the bottom edge and then rises to the first level, which
            // gives the fill a vertical left side; the open form starts at the level itself, so
            // its stroke has no such side.
            if (i == 0)
                path.startNewSubPath (x, closed ? h : y);
            if (i > 0 || closed)
                path.lineTo (x, y);
        }
        if (closed)
        {
            path.lineTo (w, h);
            path.closeSubPath();
        }
        return path;
    };
    if (showPre)
    {
        g.setColour (white.withAlpha (0.10f));
        g.fillPath (spectrumPath (pre, true));
        g.setColour (white.withAlpha (0.28f));
        g.strokePath (spectrumPath (pre, false), juce::PathStrokeType (1.0f));
    }
    if (showPost)
    {
        g.setColour (accent.withAlpha (0.12f));
        g.fillPath (spectrumPath (post, true));
        g.setColour (accent.withAlpha (0.55f));
        g.strokePath (spectrumPath (post, false), juce::PathStrokeType (1.2f));
    }

    const auto response = createResponsePath();
    g.setColour (accent.withAlpha (0.14f));
    g.fillPath (createAreaPath (response));
    // A wide translucent stroke under the narrow solid one gives the curve a glow.
    g.setColour (accent.withAlpha (0.3f));
    g.strokePath (response, juce::PathStrokeType (6.0f));
    g.setColour (juce::Colour (palette::eqCurve));
    g.strokePath (response, juce::PathStrokeType (2.0f));

    g.setFont (labelFont());
    for (const auto& label : getLabels())
    {
        // Cut labels are recognised by their text, here and in getLabels(), so rewording them also
        // changes their colour and placement.
        const bool cut = label.text.contains ("CUT");
        const bool frequency = label.area.getY() > h - 16.0f && ! cut;
        g.setColour (cut ? juce::Colour (palette::accentPink) : juce::Colour (frequency ? palette::secondaryText : palette::dimText));
        g.drawText (label.text, label.area, label.justification, false);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto centre = getHandlePosition (b);
        auto size = 9.0f;
        if (b == dragBand || b == hoverBand)
        {
            g.setColour (accent.withAlpha (0.25f));
            g.fillEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (centre));
            size = 11.0f;
        }
        const auto handle = juce::Rectangle<float> (size, size).withCentre (centre);
        const bool on = bandOn[(size_t) b];
        g.setColour (on ? white : juce::Colour (palette::darkest));
        g.fillEllipse (handle);
        g.setColour (on ? accent : juce::Colour (palette::dimText));
        g.drawEllipse (handle, on ? 2.0f : 1.6f);
    }

    // A drag outranks hovering, because the pointer can leave the handle, or pass near another
    // one, while the dragged band is still changing.
    const auto shown = dragBand >= 0 ? dragBand : hoverBand;
    const auto box = getReadoutBounds();
    if (shown >= 0 && ! box.isEmpty())
    {
        g.setColour (juce::Colour (palette::popupBackground).withAlpha (0.92f));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (accent.withAlpha (0.7f));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
        g.setColour (juce::Colour (palette::mainText));
        g.setFont (readoutFont());
        g.drawText (getReadoutText (shown), box, juce::Justification::centred, false);
    }
}

// Places the readout beside the dragged or hovered handle, kept 3 pixels inside the display; empty
// when no band is active.
juce::Rectangle<float> EqDisplay::getReadoutBounds() const
{
    const auto shown = dragBand >= 0 ? dragBand : hoverBand;
    if (shown < 0)
        return {};

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto handle = getHandlePosition (shown);
    const auto boxW = juce::jmin (juce::jmax (w - 6.0f, 0.0f), std::ceil (readoutFont().getStringWidthFloat (getReadoutText (shown))) + 14.0f);
    const auto boxH = juce::jmin (juce::jmax (h - 6.0f, 0.0f), 18.0f);
    auto x = handle.x - boxW * 0.5f;
    // At width 300 a 120-pixel box may start no further right than 177, so it ends at 297. On a
    // display too narrow for the box, the inner limit keeps x at 3.
    x = x < 3.0f ? 3.0f : juce::jmin (x, juce::jmax (w - 6.0f - boxW, 0.0f) + 3.0f);
    // The box goes below a handle in the upper half and above one in the lower half, towards the
    // free space. Its centre is 20 pixels away and 9 is half its height: a handle at y = 40 gets a
    // box from 51 to 69.
    auto y = (handle.y < h * 0.5f ? handle.y + 20.0f : handle.y - 20.0f) - 9.0f;
    y = y < 3.0f ? 3.0f : juce::jmin (y, juce::jmax (h - 6.0f - boxH, 0.0f) + 3.0f);
    return { x, y, boxW, boxH };
}

juce::Font EqDisplay::labelFont()
{
    return makeFont (9.0f, false, 0.0f);
}

std::vector<EqDisplay::Label> EqDisplay::getLabels() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto font = labelFont();
    std::vector<Label> labels;

    for (const auto& [f, text] : { std::pair { 50.0f, "50" }, std::pair { 100.0f, "100" }, std::pair { 200.0f, "200" },
                                   std::pair { 500.0f, "500" }, std::pair { 1000.0f, "1k" }, std::pair { 2000.0f, "2k" },
                                   std::pair { 5000.0f, "5k" }, std::pair { 10000.0f, "10k" } })
    {
        const auto x = frequencyToX (f, w);
        const auto textW = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
        labels.push_back ({ text, { x - textW * 0.5f, h - 13.0f, textW, 11.0f }, juce::Justification::centred });
    }
    for (const auto db : { 12, 6, -6, -12 })
    {
        const auto text = (db > 0 ? "+" : "") + juce::String (db);
        labels.push_back ({ text, { 3.0f, gainToY ((float) db, h) - 5.5f, std::ceil (font.getStringWidthFloat (text)) + 2.0f, 11.0f },
                            juce::Justification::centredLeft });
    }
    // The spectrum scale appears only with a spectrum, on the right, apart from the gain scale on
    // the left.
    if (showPre || showPost)
        for (const auto db : { -30, -60 })
        {
            const auto text = juce::String (db) + " dB";
            const auto textW = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
            labels.push_back ({ text, { w - textW - 3.0f, spectrumDbToY ((float) db, h) - 5.5f, textW, 11.0f }, juce::Justification::centredRight });
        }

    // The cut frequencies, inside the region each cut keeps, above the frequency labels.
    for (const auto& [region, text, left] : { std::tuple { getLowCutRegion(), "LOW CUT " + formatFrequency (lowCut), true },
                                              std::tuple { getHighCutRegion(), "HIGH CUT " + formatFrequency (highCut), false } })
    {
        if (region.isEmpty())
            continue;
        const auto textW = std::ceil (font.getStringWidthFloat (text)) + 2.0f;
        const auto x = left ? region.getRight() + 3.0f : region.getX() - textW - 3.0f;
        // The label is pushed back inside when its cut is near an edge. The inner maximum keeps
        // the upper limit from falling below the lower one when the text is wider than the
        // display.
        juce::Rectangle<float> area (juce::jlimit (2.0f, juce::jmax (2.0f, w - textW - 2.0f), x), h - 26.0f, textW, 11.0f);
        // Cuts close together (a telephone band) put the second label a row higher.
        if (! left && ! labels.empty() && labels.back().text.contains ("CUT") && labels.back().area.intersects (area))
            area.translate (0.0f, -12.0f);
        labels.push_back ({ text, area, left ? juce::Justification::centredLeft : juce::Justification::centredRight });
    }
    return labels;
}

juce::Font EqDisplay::readoutFont()
{
    return makeFont (9.5f, true, 0.0f);
}

// Takes a value in real units, snaps it to the parameter's legal steps and sends it to the host as
// 0 to 1. It opens no gesture; mouseDrag relies on the one mouseDown began.
void EqDisplay::setParameter (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));
}

void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const auto band = findBandAt (e.position);
    // Repaints only when the band under the pointer changes, not on each movement.
    if (band != hoverBand)
    {
        hoverBand = band;
        setMouseCursor (band >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::CrosshairCursor);
        repaint();
    }
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand >= 0)
    {
        hoverBand = -1;
        repaint();
    }
}

// Fixes the dragged band for the whole drag and opens a gesture on both of its parameters, since
// one movement can change gain and frequency together. mouseUp must close them.
void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragBand = findBandAt (e.position);
    if (dragBand < 0)
        return;

    for (auto* parameter : { gainParams[(size_t) dragBand], freqParams[(size_t) dragBand] })
        if (parameter != nullptr)
            parameter->beginChangeGesture();
    lastMouse = e.position;
    // The drag starts from the parameters' own position, not from the pointer, so grabbing a
    // handle off-centre does not make it jump.
    dragPosition = { frequencyToX (bandFreq[(size_t) dragBand], (float) getWidth()),
                     gainToY (bandGain[(size_t) dragBand], (float) getHeight()) };
    repaint();
}

// Adds up pointer movements instead of using the absolute position, so pressing or releasing Shift
// mid-drag changes the speed without a jump. dragPosition is kept unsnapped, which lets small
// movements accumulate until they reach the parameter's next step.
void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto step = e.mods.isShiftDown() ? 0.25f : 1.0f;
    // Y grows downwards, so +12 dB is the smaller y and serves as the lower limit.
    const auto gainTop = gainToY (12.0f, h), gainBottom = gainToY (-12.0f, h);
    // Movement past the edge is discarded here, so the handle responds at once when the pointer
    // turns back.
    dragPosition.x = juce::jlimit (0.0f, w, dragPosition.x + (e.position.x - lastMouse.x) * step);
    dragPosition.y = juce::jlimit (gainTop, gainBottom, dragPosition.y + (e.position.y - lastMouse.y) * step);
    lastMouse = e.position;
    const auto newX = dragPosition.x;
    const auto newY = dragPosition.y;

    // Undoes gainToY: at height 200, 10 pixels are 10/92 * 18, about 1.96 dB, or 0.49 dB with
    // Shift. The limit also absorbs rounding at the ends.
    const auto gain = juce::jlimit (-12.0f, 12.0f, (h * 0.5f - newY) / (h * 0.5f - 8.0f) * 18.0f);
    setParameter (gainParams[(size_t) dragBand], gain);
    setParameter (freqParams[(size_t) dragBand], xToFrequency (newX, w));
    // Reads back the snapped values at once, so handle and curve follow the pointer without
    // waiting for the next outside update().
    update();
}

// Ends the gestures mouseDown began. With no drag open it does nothing, so a further call after
// mouseDoubleClick has closed the drag cannot end a gesture twice.
void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    if (dragBand < 0)
        return;

    for (auto* parameter : { gainParams[(size_t) dragBand], freqParams[(size_t) dragBand] })
        if (parameter != nullptr)
            parameter->endChangeGesture();
    // Cleared last, because the loop above still needs it as the index.
    dragBand = -1;
    repaint();
}

// Resets the gain and frequency of the band under the pointer to their defaults; its on/off switch
// is left alone.
void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto band = findBandAt (e.position);
    if (band < 0)
        return;

    // The second click's mouse-down has already opened a drag gesture on this band; close it
    // so the reset gets gestures of its own instead of nesting inside the drag.
    if (dragBand >= 0)
        mouseUp (e);

    // Both gestures open together, so the reset is one edit (one undo step), not two.
    const std::array<juce::RangedAudioParameter*, 2> pair { gainParams[(size_t) band], freqParams[(size_t) band] };
    for (auto* parameter : pair)
        if (parameter != nullptr)
            parameter->beginChangeGesture();
    // getDefaultValue() is already in the 0 to 1 form the host call expects, so it bypasses
    // setParameter, which would convert it a second time.
    for (auto* parameter : pair)
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    for (auto* parameter : pair)
        if (parameter != nullptr)
            parameter->endChangeGesture();
    update();
}
} // namespace corvane
