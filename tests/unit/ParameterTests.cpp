/*
 * Holds the processor's host-visible parameters against parameterTable() and against literal lists
 * written out here. Most tests build their own CorvaneProcessor, so no parameter change carries
 * over from one test to the next. Values go in through the value tree state in normalised 0 to 1
 * form and come back as plain values through gatherSettings(), which is how a row wired to the
 * wrong field is found. Ranges, defaults and skews are read straight from the parameter objects.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"

using namespace corvane;

namespace
{
// The reference points at an object the processor owns, so it must not outlive p.
juce::RangedAudioParameter& param (CorvaneProcessor& p, const char* id)
{
    auto* rp = p.getValueTreeState().getParameter (id);
    EXPECT_NE (rp, nullptr) << id;
    return *rp;
}
} // namespace

TEST (Parameters, HostSeesEveryRowInTableOrder)
{
    CorvaneProcessor p;
    const auto& params = p.getParameters();
    const auto& table = parameterTable();
    // Must stop the test on a mismatch, because the loop below indexes the table with positions
    // taken from the parameter list.
    ASSERT_EQ ((size_t) params.size(), table.size());

    // Order, IDs and display names are a contract with saved sessions and host automation:
    // rows may be added at the end, never renamed, removed or moved. The list as first released
    // is pinned by its length and a fingerprint of its IDs and names; rows appended later leave
    // both as they are.
    constexpr int releasedRows = 87;
    constexpr uint64_t releasedFingerprint = 0x7903552bda1769eeull;
    ASSERT_GE (params.size(), releasedRows);

    // This is 64-bit FNV-1a: start from the offset basis, then for each character xor it in and
    // multiply by the prime. The multiplication makes the result depend on order, so swapping two
    // rows changes it even though the set of names is the same.
    uint64_t fingerprint = 14695981039346656037ull;
    for (int i = 0; i < params.size(); ++i)
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (rp, nullptr);
        EXPECT_EQ (rp->getParameterID(), table[(size_t) i].id) << "position " << i;
        EXPECT_EQ (rp->getName (100), table[(size_t) i].name) << table[(size_t) i].id;
        EXPECT_EQ (rp->getVersionHint(), 1);
        if (i < releasedRows)
            for (auto c : rp->getParameterID() + "=" + rp->getName (100) + ";")
            {
                // The "=" and ";" are hashed too and mark where an ID and a name end, so moving a
                // letter from one to the other still changes the fingerprint.
                fingerprint ^= (uint64_t) c;
                fingerprint *= 1099511628211ull;
            }
    }
    EXPECT_EQ (fingerprint, releasedFingerprint) << "a released parameter was renamed, moved or removed";
}

TEST (Parameters, EachRowLandsInItsOwnSettingsField)
{
    const auto& table = parameterTable();
    const ChainSettings defaults;
    for (const auto& row : table)
        EXPECT_EQ (row.field.read (defaults), row.defaultValue) << row.id << ": the settings record disagrees with the default";

    CorvaneProcessor p;
    // The inner loop below expects all rows but one at their defaults, so the run has to start
    // from that state.
    p.getPresetManager().loadPreset ("Init");
    auto& state = p.getValueTreeState();
    for (const auto& row : table)
    {
        // A legal value away from the default: the other switch position, the next choice, or a
        // point along the range.
        auto* param = state.getParameter (row.id);
        const auto& range = param->getNormalisableRange();
        // For "input" (-24 to 24, step 0.1) this gives -24 + 0.37 * 48 = -6.24, snapped to -6.2. A
        // choice with 4 entries has range.end 3, so index 3 wraps to (3 + 1) % 4 = 0.
        const float moved = row.kind == ParamKind::floating ? range.snapToLegalValue (row.start + 0.37f * (row.end - row.start))
                            : row.kind == ParamKind::toggle ? 1.0f - row.defaultValue
                                                            : (float) (((int) row.defaultValue + 1) % (int) (range.end + 1.0f));
        // A value equal to the default would let a field that is not wired at all pass the check
        // below.
        ASSERT_NE (moved, row.defaultValue) << row.id;
        param->setValueNotifyingHost (range.convertTo0to1 (moved));

        // Reading back the whole table catches both a field that failed to move and a neighbour
        // that moved with it. The address comparison works because both loops walk the same table.
        const auto s = p.gatherSettings();
        for (const auto& other : table)
            EXPECT_EQ (other.field.read (s), &other == &row ? moved : other.defaultValue) << "setting " << row.id << ", reading " << other.id;

        // Puts the row back so that the next pass again has a single moved value.
        param->setValueNotifyingHost (param->getDefaultValue());
    }
}

TEST (Parameters, KindsRangesStepsDefaultsAndLabels)
{
    struct Row
    {
        const char* id;
        float start, end, step, defaultValue;
        const char* label;
    };
    const Row rows[] = {
        { "input", -24, 24, 0.1f, 0, "dB" },
        { "comp", 0, 100, 1, 0, "" },
        { "deess", 0, 100, 0.1f, 0, "" },
        { "tone", 0, 100, 0.1f, 50, "" },
        { "bodyFreq", 40, 400, 1, 150, "Hz" },
        { "airFreq", 5000, 20000, 10, 12000, "Hz" },
        { "revReturn", 0, 10, 0.1f, 0, "" },
        { "dlyReturn", 0, 10, 0.1f, 0, "" },
        { "revDecay", 0.2f, 10, 0.01f, 2.3f, "s" },
        { "revWidth", 0, 200, 0.1f, 100, "%" },
        { "dlyFeedback", 0, 95, 0.1f, 20, "%" },
        { "lowCut", 20, 300, 1, 20, "Hz" },
        { "highCut", 2000, 20000, 10, 20000, "Hz" },
        { "mix", 0, 100, 1, 100, "%" },
        { "fxChorusDelay", 2, 30, 0.1f, 12, "ms" },
        { "fxCrushBits", 4, 16, 0.1f, 10, "bit" },
        { "fxCrushDownsample", 1, 40, 1, 4, "x" },
        { "fxDoublerTone", 2000, 20000, 10, 12000, "Hz" },
    };

    CorvaneProcessor p;
    for (const auto& r : rows)
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (p, r.id));
        ASSERT_NE (f, nullptr) << r.id;
        EXPECT_FLOAT_EQ (f->range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ (f->range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ (f->range.interval, r.step) << r.id;
        // getDefaultValue() is reached through the base class, where it is public. It returns a
        // normalised value, hence the conversion, and the tolerance covers the rounding of that
        // round trip.
        EXPECT_NEAR (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()), r.defaultValue, 1e-4f) << r.id;
        EXPECT_EQ (f->getLabel(), r.label) << r.id;
    }

    // Kinds and defaults of switches and choices.
    const std::pair<const char*, bool> switches[] = { { "compOn", true }, { "shortVerbOn", true }, { "eqConsole", false }, { "mudOn", true }, { "revSync", false }, { "dlyLofi", false }, { "fxFlangerOn", false }, { "fxCrushOn", false } };
    for (const auto& [id, on] : switches)
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*> (&param (p, id));
        ASSERT_NE (b, nullptr) << id;
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue() > 0.5f, on) << id;
    }

    const std::tuple<const char*, int, int, const char*> choices[] = { { "revType", 4, 0, "Cave" }, { "dlyTime", 8, 3, "1/8" }, { "fxFlangerDiv", 11, 0, "1/1" }, { "fxChorusDiv", 11, 1, "1/2" }, { "fxTremDiv", 11, 5, "1/8" } };
    for (const auto& [id, count, index, text] : choices)
    {
        auto* c = dynamic_cast<juce::AudioParameterChoice*> (&param (p, id));
        ASSERT_NE (c, nullptr) << id;
        EXPECT_EQ (c->choices.size(), count) << id;
        // For "dlyTime" index 3 of 8 is stored as 3/7, about 0.4286. Rounding rather than
        // truncating keeps a result such as 2.9999 from becoming 2.
        EXPECT_EQ ((int) std::lround (c->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (c)->getDefaultValue())), index) << id;
        EXPECT_EQ (c->choices[index], text) << id;
    }
}

TEST (Parameters, SkewedRangesPutTheirCentreAtHalfTravel)
{
    const std::pair<const char*, float> centres[] = {
        { "lowCut", 80 },
        { "highCut", 8000 },
        { "bodyFreq", 140 },
        { "mudFreq", 420 },
        { "presenceFreq", 3500 },
        { "airFreq", 11000 },
        { "revPreDelay", 40 },
        { "revDecay", 2 },
        { "fxFlangerRate", 0.5f },
        { "fxPhaserRate", 0.5f },
        { "fxChorusRate", 1 },
        { "fxTremRate", 4 },
        { "fxPhaserFreq", 1000 },
        { "fxWidenMonoLow", 120 },
        { "fxDoublerTone", 8000 },
    };
    CorvaneProcessor p;
    for (const auto& [id, centre] : centres)
    {
        const auto& range = param (p, id).getNormalisableRange();
        // Compare before snapping to the step, which would hide a small skew error.
        const float unsnapped = range.start + (range.end - range.start) * std::pow (0.5f, 1.0f / range.skew);
        // Inverts the skew at half travel. For "lowCut" (20 to 300, centre 80) the skew is about
        // 0.45, 0.5^(1/0.45) is about 0.214, and 20 + 280 * 0.214 gives 80.
        EXPECT_NEAR (unsnapped, centre, centre * 1e-4f) << id;
    }
    EXPECT_FLOAT_EQ (param (p, "input").getNormalisableRange().skew, 1.0f);
}

TEST (Parameters, DivisionLists)
{
    const juce::StringArray rate { "1/1", "1/2", "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16T", "1/32" };
    const juce::StringArray delay { "1/4", "1/4D", "1/4T", "1/8", "1/8D", "1/8T", "1/16", "1/16D" };
    EXPECT_EQ (rateDivisions(), rate);
    EXPECT_EQ (delayDivisions(), delay);
    // Two calls must return the same object, so callers may hold on to the reference.
    EXPECT_EQ (&rateDivisions(), &rateDivisions());
    // Index 4 is "1/4T", two thirds of a beat; index 7 of the delay list is "1/16D", 0.25 * 1.5
    // beats.
    EXPECT_DOUBLE_EQ (rateDivisionBeats()[4], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ (delayDivisionBeats()[7], 0.375);
}
