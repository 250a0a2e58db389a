/*
 * Brings a processor to the sound that the render options name, and writes the texts that describe
 * sounds, presets and parameters. applySoundOptions works in a fixed order: state block, preset
 * file, named preset, then the --set values, so a later step overrides what an earlier one set.
 * Files pass through readSmallFile first, which turns a refusal into an error line that names the
 * option. Once the --set values are in, noteChangedAssignments reads the parameters back and warns
 * about values that were out of range or not whole.
 */
#include "tools/render/ProcessorSetup.h"

#include "plugin/Utf8.h"
#include "presets/PluginState.h"
#include "presets/SafeFiles.h"
#include "tools/render/NameMatch.h"

#include <cstdlib>
#include <cstring>

namespace corvane
{
namespace
{
juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

juce::String formatNumber (double v)
{
    // Enough digits for every step in the table (0.01 is the finest), no trailing zeros.
    auto s = juce::String (v, 3);
    // Zeros go first, then the bare point: "0.500" becomes "0.5" and "20.000" becomes "20." and
    // then "20". The test for a point protects whole numbers, since "100" would otherwise shrink
    // to "1".
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A tiny negative such as -0.0004 is rounded to "-0.000" and trimmed to "-0", which would read
    // oddly in a table or warning.
    return s == "-0" ? juce::String ("0") : s;
}

// "CORVANE_PRESET" as the processor reads it; empty when unset or not UTF-8.
juce::String startPresetVariable (bool& malformed)
{
    // The flag tells bytes that cannot be decoded from a variable that is not set; the returned
    // text is no guide, so callers test the flag first.
    malformed = false;
    const char* bytes = std::getenv ("CORVANE_PRESET");
    juce::String text;
    if (bytes != nullptr && ! stringFromUtf8 (bytes, std::strlen (bytes), text))
        malformed = true;
    return text;
}

// A line for each --set value that the parameter did not take as given.
void noteChangedAssignments (CorvaneProcessor& processor, const std::vector<ParameterAssignment>& assignments, juce::StringArray& warnings)
{
    auto& state = processor.getValueTreeState();
    for (const auto& a : assignments)
    {
        const int index = findParameterIndex (a.id);
        auto* param = state.getParameter (a.id);
        double asked = 0.0;
        // Without a table row, a live parameter and a readable number there is nothing to compare,
        // so the entry is passed over without a line.
        if (index < 0 || param == nullptr || ! parseDecimal (a.valueText, asked))
            continue;

        const auto& bounds = param->getNormalisableRange();
        // The parameter holds a normalised 0 to 1 value, so it is converted back to its own units.
        // This is the value after all assignments were applied, which is why this function must
        // run after applyParameterText.
        const auto used = (double) param->convertFrom0to1 (param->getValue());
        const auto range = formatNumber (bounds.start) + ".." + formatNumber (bounds.end);
        const auto pair = a.id + "=" + a.valueText;

        // The range tests come before the whole-number test, so each assignment gives at most one
        // line. For a choice with range 0..3, 4.5 is reported as above the range, while 1.5 is
        // reported as not a whole number.
        if (asked > bounds.end)
            warnings.add (pair + " is above " + range + "; using " + formatNumber (used));
        else if (asked < bounds.start)
            warnings.add (pair + " is below " + range + "; using " + formatNumber (used));
        else if (parameterTable()[(size_t) index].kind != ParamKind::floating && asked != std::round (asked))
            warnings.add (pair + " is not a whole number; using " + formatNumber (used));
    }
}

bool readSmallFile (const juce::String& option, const juce::String& name, juce::MemoryBlock& data, juce::String& error)
{
    // A relative name is taken from the working directory; an absolute path is used as it stands.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    juce::String reason;
    if (readRegularFile (file, maxPresetFileBytes, data, reason))
        return true;
    error = option + ": cannot read " + quoted (name) + " (" + reason + ")";
    return false;
}
} // namespace

bool setProcessorChannels (CorvaneProcessor& processor, int numChannels)
{
    // Other counts are refused before the processor is touched. Input and output then get the same
    // channel set, so mono in gives mono out.
    if (numChannels != 1 && numChannels != 2)
        return false;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

bool applySoundOptions (CorvaneProcessor& processor, const RenderOptions& options, juce::String& error, juce::StringArray* warnings)
{
    auto& state = processor.getValueTreeState();
    auto& presets = processor.getPresetManager();

    if (options.stateFile.isNotEmpty())
    {
        juce::MemoryBlock data;
        if (! readSmallFile ("--state", options.stateFile, data, error))
            return false;
        if (! readPluginState (state, data.getData(), (int) data.getSize()))
        {
            error = "--state: " + quoted (options.stateFile) + " is not a Corvane state block";
            return false;
        }
    }

    if (options.presetFile.isNotEmpty())
    {
        // Read once here so that a device, a pipe or a huge file is refused with its reason.
        juce::MemoryBlock data;
        // The bytes read here are dropped: loadPresetFile opens the file again by its path, and
        // this read serves only to give a precise reason for a refusal.
        if (! readSmallFile ("--preset-file", options.presetFile, data, error))
            return false;
        if (! presets.loadPresetFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile)))
        {
            error = "--preset-file: " + quoted (options.presetFile) + " is not a Corvane preset";
            return false;
        }
    }

    if (options.preset.isNotEmpty())
    {
        const auto all = presets.getAllPresetNames();
        const int index = findName (all, options.preset);
        if (index < 0)
        {
            error = "--preset: unknown preset " + quoted (options.preset) + didYouMean (nearestNames (all, options.preset)) + " (see --list-presets)";
            return false;
        }
        // From here on the listed spelling replaces the typed one, because the factory lookup and
        // the file name below need the exact name.
        const auto name = all[index];

        // Factory names are tested first, so a user preset with the same name as a factory one is
        // not reached through --preset, only through --preset-file.
        if (presets.getFactoryPresetNames().contains (name))
        {
            presets.loadPreset (name);
        }
        else
        {
            // A user preset: load its file directly so that a damaged file is reported.
            const auto file = presets.getPresetsFolder().getChildFile (name + ".cvp");
            if (! presets.loadPresetFile (file))
            {
                error = "--preset: user preset " + quoted (name) + " cannot be read (" + file.getFullPathName() + ")";
                return false;
            }
        }
    }

    // The variable matters only when no option picks the sound; with a state, file or preset
    // given, a bad value in it changes nothing and is not mentioned.
    if (warnings != nullptr && options.stateFile.isEmpty() && options.presetFile.isEmpty() && options.preset.isEmpty())
    {
        bool malformed = false;
        const auto start = startPresetVariable (malformed);
        if (malformed)
            warnings->add ("CORVANE_PRESET is not valid UTF-8 and is ignored");
        else if (start.isNotEmpty() && ! presets.getAllPresetNames().contains (start))
            warnings->add ("CORVANE_PRESET names no preset (" + quoted (start) + "); rendering with " + presets.getCurrentPresetName());
    }

    if (! options.assignments.empty())
    {
        // Applied last so that --set overrides the values of the state or preset, and before the
        // warnings, which read the result back.
        CorvaneProcessor::applyParameterText (state, options.assignmentText());
        if (warnings != nullptr)
            noteChangedAssignments (processor, options.assignments, *warnings);
    }

    return true;
}

juce::String describeSound (const RenderOptions& options)
{
    juce::String s;
    if (options.stateFile.isNotEmpty())
        s = "state " + options.stateFile;
    else if (options.presetFile.isNotEmpty())
        s = "preset file " + options.presetFile;
    else if (options.preset.isNotEmpty())
    {
        // Only the options are passed in, so a short-lived processor supplies the preset list. It
        // gives the listed spelling of a name typed in another case; a name that is not found is
        // shown as typed.
        CorvaneProcessor probe;
        const auto all = probe.getPresetManager().getAllPresetNames();
        const int index = findName (all, options.preset);
        s = "preset " + quoted (index >= 0 ? all[index] : options.preset);
    }
    else
    {
        CorvaneProcessor probe;
        s = "start preset " + quoted (probe.getPresetManager().getCurrentPresetName());
    }
    if (! options.assignments.empty())
        s << ", --set " << options.assignmentText();
    return s;
}

juce::String presetListText (CorvaneProcessor& processor)
{
    auto& presets = processor.getPresetManager();
    const auto names = presets.getAllPresetNames();

    juce::StringArray categories;
    for (const auto& name : names)
    {
        auto category = presets.getFactoryCategory (name);
        // An empty category marks a preset that is not a factory one, listed under USER.
        // Categories keep the order in which their first preset appears.
        categories.addIfNotAlreadyThere (category.isEmpty() ? juce::String ("USER") : category);
    }

    juce::String text;
    for (const auto& category : categories)
    {
        text << category << "\n";
        for (const auto& name : names)
        {
            auto c = presets.getFactoryCategory (name);
            // The same empty-to-USER rule as in the first pass; if the two differed, a preset
            // would match no heading and drop out of the list.
            if ((c.isEmpty() ? juce::String ("USER") : c) == category)
                text << "  " << name << "\n";
        }
    }
    // The USER heading is shown even with no user presets, and then names the folder where they
    // belong.
    if (categories.isEmpty() || ! categories.contains ("USER"))
        text << "USER\n  (none in " << presets.getPresetsFolder().getFullPathName() << ")\n";
    return text;
}

juce::String parameterListText()
{
    // The closing space is added after the padding, so a text longer than its column still stands
    // apart from the next one. With width 10, "0.5" is padded to 9 characters and then gets the
    // space.
    auto column = [] (const juce::String& s, int width) { return s.paddedRight (' ', width - 1) + " "; };

    juce::String text;
    text << column ("ID", 20) << column ("NAME", 20) << column ("RANGE", 30) << column ("DEFAULT", 10) << "UNIT\n";

    for (const auto& row : parameterTable())
    {
        juce::String range, def, unit = row.label;
        if (row.kind == ParamKind::toggle)
        {
            range = "0 or 1";
            def = row.defaultValue > 0.5f ? "1" : "0";
            unit = "switch";
        }
        else if (row.kind == ParamKind::choice)
        {
            const auto& list = choiceNames (row.list);
            // Choices are set by index from 0, so a list of four names shows "0 to 3".
            range = "0 to " + juce::String (list.size() - 1);
            def = juce::String (juce::roundToInt (row.defaultValue));
            unit = "choice: " + list.joinIntoString ("|");
        }
        else
        {
            range = formatNumber (row.start) + " to " + formatNumber (row.end) + ", step " + formatNumber (row.step);
            def = formatNumber (row.defaultValue);
        }
        text << column (row.id, 20) << column (row.name, 20) << column (range, 30) << column (def, 10) << unit << "\n";
    }
    return text;
}
} // namespace corvane
