// Writes the LV2 bundle's description (manifest.ttl, corvane.ttl, presets.ttl) from the
// parameter table and the factory presets, so the bundle can never drift from the code.
//
// corvane-lv2-ttl OUTPUT_DIR BINARY_NAME
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "lv2/Lv2Ports.h"
#include "plugin/CorvaneProcessor.h"

namespace corvane::lv2
{
namespace
{
using Values = std::array<float, numParameterPorts>;

// The shortest plain decimal (never an exponent) that reads back as exactly this float.
juce::String number (float value)
{
    char text[64] = "0.0";
    for (int decimals = 1; decimals <= 12; ++decimals)
    {
        // Widening the float to double is exact, so the text comes from the stored value, and the
        // comparison narrows back to float before judging it. For 0.25f one decimal gives "0.2",
        // which fails, and two give "0.25", which ends the loop. Starting at one decimal keeps a
        // point in the text even for whole values ("3.0"). A value that no attempt reproduces
        // keeps its text of twelve decimals.
        std::snprintf (text, sizeof (text), "%.*f", decimals, (double) value);
        if ((float) std::strtod (text, nullptr) == value)
            break;
    }
    return juce::String (text);
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are doubled first. In the other order, the backslash added in front of a quote
    // would itself be doubled and the quote would end the Turtle string early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// A preset URI's last part: letters and digits in lower case, runs of anything else as one "-".
juce::String slug (const juce::String& name)
{
    juce::String out;
    // A separator is only remembered here and written just before the next kept character, so runs
    // at either end leave nothing. "Warm  Bus (2)" becomes "warm-bus-2": the closing bracket sets
    // the flag, but no character follows to write it.
    bool dash = false;
    for (auto c : name)
    {
        // The limit of 128 keeps URIs in ASCII. An accented letter counts as a separator, so "Café
        // 1" becomes "caf-1".
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
        {
            if (dash && out.isNotEmpty())
                out << "-";
            out << juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));
            dash = false;
        }
        else
        {
            dash = true;
        }
    }
    return out;
}

// manifest() and presets() both build their subjects here, which is what makes a preset in one
// file the same resource in the other. Names must still differ once slugged: two that differ only
// in case or punctuation would share one URI.
juce::String presetUri (const juce::String& name) { return juce::String ("urn:tarn:corvane:preset:") + slug (name); }
juce::String bankUri (const juce::String& category) { return juce::String ("urn:tarn:corvane:bank:") + slug (category); }

const juce::StringArray& choicesOf (const ParameterInfo& p)
{
    // The last branch takes whatever the first two do not, so a new choice list needs a branch of
    // its own. The order of the labels matters too, because a label's index is the port value it
    // stands for.
    return p.list == ChoiceList::reverbTypes     ? reverbTypes()
           : p.list == ChoiceList::rateDivisions ? rateDivisions()
                                                 : delayDivisions();
}

// A skew reads as logarithmic when its centre sits where a logarithmic law puts it: at the
// geometric mean of the ends, within 5 %.
bool isLogarithmic (const ParameterInfo& p)
{
    // A start of zero or below has no usable geometric mean, and the division below would fail on
    // it.
    if (p.kind != ParamKind::floating || p.centre <= p.start || p.start <= 0.0f)
        return false;
    // With ends of 20 and 20000 the mean is about 632. A centre of 640 is some 1 % away and counts
    // as logarithmic; a centre of 1000 is 58 % away and does not.
    const double geometricMean = std::sqrt ((double) p.start * (double) p.end);
    return std::abs ((double) p.centre / geometricMean - 1.0) < 0.05;
}

juce::String unitFor (const juce::String& label)
{
    // The units with the corvane prefix are no part of the LV2 vocabulary, so description() has to
    // define each one named here. A label missing from the table gives an empty string, and
    // controlPortText() then writes no unit line.
    static const std::map<juce::String, juce::String> units {
        { "dB", "units:db" },
        { "Hz", "units:hz" },
        { "ms", "units:ms" },
        { "s", "units:s" },
        { "%", "units:pc" },
        { "x", "corvane:times" },
        { "bit", "corvane:bits" },
    };
    const auto it = units.find (label);
    return it == units.end() ? juce::String() : it->second;
}

// The values a processor holds after loading each factory preset, read from a real
// processor so that the description carries exactly what the other builds run.
std::vector<Values> readPresetValues (const juce::File& home)
{
    // The processor makes sure the user's presets folder exists; a build must not touch the
    // real one.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    // Both are cleared before the processor is constructed, so that start-up settings in the
    // build's environment cannot alter the values read below.
    unsetenv ("CORVANE_PRESET");
    unsetenv ("CORVANE_SET");

    CorvaneProcessor processor;
    // The result follows the order of getFactoryPresets(). main() and presets() index it with
    // positions in that table, so an entry must not be skipped or moved.
    std::vector<Values> all;
    for (const auto& preset : getFactoryPresets())
    {
        processor.getPresetManager().loadPreset (preset.name);
        Values values {};
        // Raw values are in the parameter's own units, not normalised to 0..1, which is the form
        // the ports carry. Row i of the parameter table is port i, so the table needs at least
        // numParameterPorts rows.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.getValueTreeState().getRawParameterValue (parameterTable()[i].id)->load();
        all.push_back (values);
    }
    return all;
}

// Turtle prefixes hold for a single document, so this block is put at the head of each of the
// three files. A prefix used in any of them has to be declared here.
const char* prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                       "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix corvane: <urn:tarn:corvane:> .\n"
                       "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
                       "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                       "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                       "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// The comma makes this two objects of one statement, so a preset or bank applies to the stereo and
// the mono plug-in alike.
juce::String pluginUris() { return juce::String ("<") + stereoUri + "> , <" + monoUri + ">"; }

juce::String manifest (const juce::String& binary)
{
    // The manifest carries just enough for a host to discover the plug-ins, the UI and the
    // presets; rdfs:seeAlso leads to the files with the details. The binary name goes between
    // angle brackets unescaped, so it must be valid as a relative URI, without spaces.
    juce::String s (prefixes);
    for (const auto* uri : { stereoUri, monoUri })
        s << "<" << uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <corvane.ttl> .\n\n";
    s << "<" << uiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << binary << "> ;\n    rdfs:seeAlso <corvane.ttl> .\n\n";
    for (const auto& preset : getFactoryPresets())
        s << "<" << presetUri (preset.name) << ">\n    a pset:Preset ;\n    lv2:appliesTo " << pluginUris()
          << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    return s;
}

juce::String controlPortText (size_t index, const Values& defaults)
{
    // One index serves as table row, position in the defaults and LV2 port index, so reordering
    // the parameter table renumbers the ports. The parameter id becomes the port symbol, by which
    // presets address it, and must therefore be a legal LV2 symbol.
    const auto& p = parameterTable()[index];
    juce::String s;
    s << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << (int) index << " ;\n"
      << "        lv2:symbol " << quoted (p.id) << " ;\n"
      << "        lv2:name " << quoted (p.name) << " ;\n";

    // Each case has to end its text with " ;\n", because the return statement cuts off the last
    // semicolon by length.
    switch (p.kind)
    {
        case ParamKind::toggle:
            s << "        lv2:portProperty lv2:toggled ;\n"
              << "        lv2:default " << (defaults[index] > 0.5f ? 1 : 0) << " ;\n"
              << "        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n";
            break;
        case ParamKind::choice:
        {
            // The port value is the label's index: eight labels give a range of 0 to 7, with one
            // scale point for each.
            const auto& labels = choicesOf (p);
            s << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
              << "        lv2:default " << (int) std::lround (defaults[index]) << " ;\n"
              << "        lv2:minimum 0 ;\n        lv2:maximum " << labels.size() - 1 << " ;\n"
              << "        lv2:scalePoint";
            for (int i = 0; i < labels.size(); ++i)
                s << (i == 0 ? " " : " ,\n            ") << "[ rdfs:label " << quoted (labels[i]) << " ; rdf:value " << i << " ]";
            s << " ;\n";
            break;
        }
        case ParamKind::floating:
        {
            s << "        lv2:default " << number (defaults[index]) << " ;\n"
              << "        lv2:minimum " << number (p.start) << " ;\n"
              << "        lv2:maximum " << number (p.end) << " ;\n";
            if (isLogarithmic (p))
                s << "        lv2:portProperty pprops:logarithmic ;\n";
            // The editor shows an amount without a unit, as a plain number of its step's precision.
            if (const auto unit = p.label[0] != 0 ? unitFor (p.label) : juce::String (p.step >= 1.0f ? "corvane:wholeAmount" : "corvane:amount");
                unit.isNotEmpty())
                s << "        units:unit " << unit << " ;\n";
            break;
        }
    }
    // Removes the final ";\n" so that the closing bracket follows the last property. A case that
    // ended differently would lose two characters of its content here.
    return s.dropLastCharacters (2) + "\n    ]";
}

juce::String outputPortText (uint32_t index, const char* symbol, const char* name, float minimum, float maximum, const char* extra)
{
    // The minimum doubles as the default, since the plug-in writes these ports itself. The extra
    // text is inserted as it stands, so its properties need their own separators and a final
    // newline, with no semicolon after the last one.
    juce::String s;
    s << "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << (int) index << " ;\n"
      << "        lv2:symbol " << quoted (symbol) << " ;\n"
      << "        lv2:name " << quoted (name) << " ;\n"
      << "        lv2:default " << number (minimum) << " ;\n"
      << "        lv2:minimum " << number (minimum) << " ;\n"
      << "        lv2:maximum " << number (maximum) << " ;\n"
      << extra
      << "    ]";
    return s;
}

juce::String plugin (const char* uri, const char* name, int channels, const Values& defaults)
{
    juce::String s;
    s << "<" << uri << ">\n"
      << "    a lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n"
      << "    doap:name " << quoted (name) << " ;\n"
      << "    doap:maintainer [ a foaf:Organization ; foaf:name \"Tarn\" ] ;\n"
      << "    lv2:minorVersion " << CORVANE_LV2_MINOR_VERSION << " ;\n"
      << "    lv2:microVersion " << CORVANE_LV2_MICRO_VERSION << " ;\n"
      << "    lv2:optionalFeature urid:map , lv2:hardRTCapable , opts:options ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    ui:ui <" << uiUri << "> ;\n"
      << "    lv2:port\n";

    // Port blocks are collected without a separator after them; the join at the end puts commas
    // between them and a full stop after the last. Hosts go by lv2:index, not by the order of the
    // text, so the indices must be unique and without gaps.
    juce::StringArray ports;
    for (size_t i = 0; i < (size_t) numParameterPorts; ++i)
        ports.add (controlPortText (i, defaults));

    // The host sends its tempo and transport through this event port as time:Position objects.
    // Being connectionOptional, it may be left unconnected, and the plug-in has to run without it.
    ports.add (juce::String ("    [\n        a lv2:InputPort , atom:AtomPort ;\n")
               + "        lv2:index " + juce::String ((int) controlPort) + " ;\n"
               + "        lv2:symbol \"control\" ;\n        lv2:name \"Control\" ;\n"
               + "        atom:bufferType atom:Sequence ;\n        atom:supports time:Position ;\n"
               + "        lv2:designation lv2:control ;\n"
               + "        lv2:portProperty lv2:connectionOptional\n    ]");
    ports.add (outputPortText (latencyPort, "latency", "Latency", 0.0f, 0.0f,
                               "        lv2:designation lv2:latency ;\n"
                               "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
                               "        units:unit units:frame\n"));
    ports.add (outputPortText (inputLevelPort, "inputLevel", "Input Level", meterFloorDb, meterCeilingDb, "        units:unit units:db\n"));
    ports.add (outputPortText (outputLevelPort, "outputLevel", "Output Level", meterFloorDb, meterCeilingDb, "        units:unit units:db\n"));
    ports.add (outputPortText (gainReductionPort, "gainReduction", "Gain Reduction", 0.0f, gainReductionCeilingDb, "        units:unit units:db\n"));

    const char* stereoNames[2][2] = { { "in_l", "In L" }, { "in_r", "In R" } };
    const char* stereoOutNames[2][2] = { { "out_l", "Out L" }, { "out_r", "Out R" } };
    for (int direction = 0; direction < 2; ++direction)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto& names = direction == 0 ? stereoNames[c] : stereoOutNames[c];
            // Inputs come first, then outputs. In stereo the offsets are in_l 0, in_r 1, out_l 2
            // and out_r 3; in mono they are in 0 and out 1. The code that connects the ports must
            // count the same way.
            const auto index = firstAudioPort + (uint32_t) (direction * channels + c);
            ports.add (juce::String ("    [\n        a ") + (direction == 0 ? "lv2:InputPort" : "lv2:OutputPort")
                       + " , lv2:AudioPort ;\n        lv2:index " + juce::String ((int) index) + " ;\n"
                       + "        lv2:symbol " + quoted (channels == 1 ? (direction == 0 ? "in" : "out") : names[0]) + " ;\n"
                       + "        lv2:name " + quoted (channels == 1 ? (direction == 0 ? "In" : "Out") : names[1]) + "\n    ]");
        }
    }

    s << ports.joinIntoString (" ,\n") << " .\n\n";
    return s;
}

juce::String description (const Values& defaults)
{
    // Defines the units that unitFor() and controlPortText() can name. The render strings are
    // printf formats: 4 shows as "4 x" under corvane:times and 2.5 as "2.5" under corvane:amount.
    juce::String s (prefixes);
    s << "corvane:times\n    a units:Unit ;\n    rdfs:label \"times\" ;\n    units:symbol \"x\" ;\n    units:render \"%.0f x\" .\n\n"
      << "corvane:bits\n    a units:Unit ;\n    rdfs:label \"bits\" ;\n    units:symbol \"bit\" ;\n    units:render \"%.1f bit\" .\n\n"
      << "corvane:amount\n    a units:Unit ;\n    rdfs:label \"amount\" ;\n    units:render \"%.1f\" .\n\n"
      << "corvane:wholeAmount\n    a units:Unit ;\n    rdfs:label \"whole amount\" ;\n    units:render \"%.0f\" .\n\n";
    // Both variants take the same parameters and defaults, and differ in URI, name and audio
    // ports.
    s << plugin (stereoUri, "Corvane", 2, defaults);
    s << plugin (monoUri, "Corvane Mono", 1, defaults);
    // Requiring instance-access means the UI works on the plug-in's own object through a pointer,
    // so a host must run both in one process.
    s << "<" << uiUri << ">\n"
      << "    a ui:X11UI ;\n"
      << "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "    lv2:optionalFeature ui:resize , ui:touch ;\n"
      << "    lv2:extensionData ui:idleInterface , ui:resize .\n";
    return s;
}

juce::String presets (const std::vector<Values>& values)
{
    juce::String s (prefixes);
    s << "corvane:presetName\n    a rdf:Property , owl:DatatypeProperty ;\n    rdfs:label \"preset name\" ;\n"
      << "    rdfs:comment \"The name the plug-in shows for the preset it holds.\" ;\n    rdfs:range xsd:string .\n\n";
    // Categories are listed once each, in order of first appearance, so that a bank is described a
    // single time however many presets share it.
    juce::StringArray banks;
    for (const auto& preset : getFactoryPresets())
        if (! banks.contains (preset.category))
            banks.add (preset.category);
    for (const auto& bank : banks)
        s << "<" << bankUri (bank) << ">\n    a pset:Bank ;\n    lv2:appliesTo " << pluginUris() << " ;\n    rdfs:label "
          << quoted (bank) << " .\n\n";

    const auto& table = getFactoryPresets();
    for (size_t n = 0; n < table.size(); ++n)
    {
        // The port values alone would not tell the plug-in which preset it holds, so the name
        // travels with them as state.
        s << "<" << presetUri (table[n].name) << ">\n"
          << "    a pset:Preset ;\n"
          << "    lv2:appliesTo " << pluginUris() << " ;\n"
          << "    rdfs:label " << quoted (table[n].name) << " ;\n"
          << "    pset:bank <" << bankUri (table[n].category) << "> ;\n"
          << "    state:state [ corvane:presetName " << quoted (table[n].name) << " ] ;\n"
          << "    lv2:port";
        // Each preset lists the whole set of parameter ports, so loading one leaves no value
        // behind from the preset before it.
        for (size_t i = 0; i < (size_t) numParameterPorts; ++i)
        {
            const auto& p = parameterTable()[i];
            const auto v = values[n][i];
            // Toggles and choices are rounded and given ".0", so a choice of 3 is written "3.0".
            // Since number() also writes a point, all preset values are Turtle decimals.
            const auto text = p.kind == ParamKind::floating ? number (v) : juce::String (std::lround (v)) + ".0";
            s << (i == 0 ? " " : " ,\n        ") << "[ lv2:symbol " << quoted (p.id) << " ; pset:value " << text << " ]";
        }
        s << " .\n\n";
    }
    return s;
}

bool write (const juce::File& file, const juce::String& text)
{
    // The arguments ask for UTF-8 without a byte order mark and for plain "\n" line ends, whatever
    // the platform's habit.
    if (file.replaceWithText (text, false, false, "\n"))
        return true;
    std::fprintf (stderr, "corvane-lv2-ttl: cannot write %s\n", file.getFullPathName().toRawUTF8());
    return false;
}
} // namespace
} // namespace corvane::lv2

int main (int argc, char** argv)
{
    using namespace corvane::lv2;
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: corvane-lv2-ttl OUTPUT_DIR BINARY_NAME\n");
        return 2;
    }

    // The processor's parameter state relies on JUCE's message system, so this object must exist
    // before readPresetValues() and outlive it.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // createTempFile() only picks an unused name, so the folder still has to be made. It can be
    // deleted right after the read because the processor is gone once readPresetValues() returns.
    const auto home = juce::File::createTempFile ("corvane-lv2-ttl");
    home.createDirectory();
    const auto values = readPresetValues (home);
    home.deleteRecursively();

    const auto& table = corvane::getFactoryPresets();
    // The port defaults must be the values of the preset that a fresh instance loads. The position
    // found here also indexes the values read above, so a missing name has to stop the program
    // before that access.
    size_t start = 0;
    while (start < table.size() && table[start].name != startPresetName)
        ++start;
    if (start == table.size())
    {
        std::fprintf (stderr, "corvane-lv2-ttl: no start preset in the factory table\n");
        return 1;
    }

    out.createDirectory();
    // The first failed write skips the remaining ones and gives exit code 1, which also covers an
    // output folder that could not be created. Files already written stay in place.
    const bool ok = write (out.getChildFile ("manifest.ttl"), manifest (juce::String::fromUTF8 (argv[2])))
                    && write (out.getChildFile ("corvane.ttl"), description (values[start]))
                    && write (out.getChildFile ("presets.ttl"), presets (values));
    return ok ? 0 : 1;
}
