#include "tools/render/ProcessorSetup.h"

#include "presets/PluginState.h"

namespace corvane
{
namespace
{
juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

juce::String formatNumber (double v)
{
    // Enough digits for every step in the table (0.01 is the finest), no trailing zeros.
    auto s = juce::String (v, 3);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? juce::String ("0") : s;
}

const juce::StringArray* choiceNames (ChoiceList list)
{
    switch (list)
    {
        case ChoiceList::reverbTypes: return &reverbTypes();
        case ChoiceList::rateDivisions: return &rateDivisions();
        case ChoiceList::delayDivisions: return &delayDivisions();
        case ChoiceList::none: break;
    }
    return nullptr;
}
} // namespace

bool setProcessorChannels (CorvaneProcessor& processor, int numChannels)
{
    if (numChannels != 1 && numChannels != 2)
        return false;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

bool applySoundOptions (CorvaneProcessor& processor, const RenderOptions& options, juce::String& error)
{
    auto& state = processor.getValueTreeState();
    auto& presets = processor.getPresetManager();

    if (options.stateFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile);
        juce::MemoryBlock data;
        if (! file.existsAsFile() || ! file.loadFileAsData (data))
        {
            error = "--state: cannot read " + quoted (options.stateFile);
            return false;
        }
        if (! readPluginState (state, data.getData(), (int) data.getSize()))
        {
            error = "--state: " + quoted (options.stateFile) + " is not a Corvane state block";
            return false;
        }
    }

    if (options.presetFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.presetFile);
        if (! file.existsAsFile())
        {
            error = "--preset-file: cannot read " + quoted (options.presetFile);
            return false;
        }
        if (! presets.loadPresetFile (file))
        {
            error = "--preset-file: " + quoted (options.presetFile) + " is not a Corvane preset";
            return false;
        }
    }

    if (options.preset.isNotEmpty())
    {
        const auto& name = options.preset;
        if (! presets.getAllPresetNames().contains (name))
        {
            error = "--preset: unknown preset " + quoted (name) + " (see --list-presets)";
            return false;
        }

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

    if (! options.assignments.empty())
        CorvaneProcessor::applyParameterText (state, options.assignmentText());

    return true;
}

juce::String presetListText (CorvaneProcessor& processor)
{
    auto& presets = processor.getPresetManager();
    const auto names = presets.getAllPresetNames();

    juce::StringArray categories;
    for (const auto& name : names)
    {
        auto category = presets.getFactoryCategory (name);
        categories.addIfNotAlreadyThere (category.isEmpty() ? juce::String ("USER") : category);
    }

    juce::String text;
    for (const auto& category : categories)
    {
        text << category << "\n";
        for (const auto& name : names)
        {
            auto c = presets.getFactoryCategory (name);
            if ((c.isEmpty() ? juce::String ("USER") : c) == category)
                text << "  " << name << "\n";
        }
    }
    if (categories.isEmpty() || ! categories.contains ("USER"))
        text << "USER\n  (none in " << presets.getPresetsFolder().getFullPathName() << ")\n";
    return text;
}

juce::String parameterListText()
{
    auto column = [] (const juce::String& s, int width) { return s.paddedRight (' ', width - 1) + " "; };

    juce::String text;
    text << column ("ID", 20) << column ("NAME", 20) << column ("RANGE", 30) << column ("DEFAULT", 10) << "UNIT\n";

    for (const auto& spec : parameterTable())
    {
        juce::String range, def, unit = spec.label;
        if (spec.kind == ParamKind::toggle)
        {
            range = "0 or 1";
            def = spec.defaultValue > 0.5f ? "1" : "0";
            unit = "switch";
        }
        else if (spec.kind == ParamKind::choice)
        {
            const auto* list = choiceNames (spec.list);
            const int n = list != nullptr ? list->size() : 0;
            range = "0 to " + juce::String (n - 1);
            const int d = juce::roundToInt (spec.defaultValue);
            def = juce::String (d);
            unit = "choice";
            if (list != nullptr)
                unit << ": " << list->joinIntoString ("|");
        }
        else
        {
            range = formatNumber (spec.start) + " to " + formatNumber (spec.end) + ", step " + formatNumber (spec.step);
            def = formatNumber (spec.defaultValue);
        }
        text << column (spec.id, 20) << column (spec.name, 20) << column (range, 30) << column (def, 10) << unit << "\n";
    }
    return text;
}
} // namespace corvane
