/*
 * Checks how a CorvaneProcessor writes its state into a binary block and what it does with blocks
 * it reads back. The helpers build blocks by hand: four magic bytes, a little-endian length, UTF-8
 * XML and a closing zero byte. Tests pass them to setStateInformation through restore, then
 * compare a snapshot taken before with one taken after, or read single parameters, the preset name
 * and the editor size. Good blocks must reproduce the source, partial ones touch just what they
 * list, and unreadable ones leave the snapshot equal.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"
#include "presets/PluginState.h"

#include "ProcessorHelpers.h"

#include <cmath>
#include <vector>

using namespace corvane;

namespace
{
using test::setValue;
using test::snapshot;
using test::valueOf;

// The length field is written as given and need not match the text, which is how tests forge wrong
// lengths. The cast keeps the bit pattern, so 0x80000100 goes out as a negative int. The block is
// 9 bytes longer than the text: 4 magic, 4 length, 1 terminator.
juce::MemoryBlock blockWithLength (const juce::String& text, juce::uint32 length)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) length);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Counts UTF-8 bytes, not characters, and leaves out the terminator, the same count the saved
// block is expected to hold.
juce::MemoryBlock block (const juce::String& text)
{
    return blockWithLength (text, (juce::uint32) text.getNumBytesAsUTF8());
}

// A space, not a line break, follows the declaration, matching the one-line form that the save
// test expects.
juce::String stateText (const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + body;
}

void restore (CorvaneProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation (b.getData(), (int) b.getSize());
}
} // namespace

TEST (PluginState, SavedBlockRestoresEveryParameterAndTheName)
{
    CorvaneProcessor source;
    source.getPresetManager().loadPreset ("Quillon Style");
    setValue (source, "input", 3.5f);
    setValue (source, "revType", 2.0f);
    source.getPresetManager().setCurrentPresetName ("Session Take");

    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    // Guards the raw reads below: 9 bytes are the header and terminator alone, so anything larger
    // holds some text.
    ASSERT_GT (saved.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (saved.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) saved.getSize() - 9);
    EXPECT_EQ (bytes[saved.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CORVANE"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    CorvaneProcessor target;
    // Without a difference at this point, the equality after restore would prove nothing.
    ASSERT_NE (snapshot (target), snapshot (source));
    restore (target, saved);
    EXPECT_EQ (snapshot (target), snapshot (source));

    // A length field beyond the data is accepted: only the bytes present are read.
    CorvaneProcessor longer;
    auto stretched = saved;
    const auto bigLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) saved.getSize() + 5000);
    // Overwrites bytes 4 to 7, the length field, so the block claims 5009 bytes more than the text
    // it holds.
    stretched.copyFrom (&bigLength, 4, 4);
    restore (longer, stretched);
    EXPECT_EQ (snapshot (longer), snapshot (source));
}

// Most cases carry the name "Taken" and comp 3, so a block that is applied in part before being
// refused would show up as a changed value.
TEST (PluginState, UnreadableBlocksChangeNothing)
{
    const auto param = juce::String ("<PARAM id=\"comp\" value=\"3\"/>");
    const auto good = "<CORVANE presetName=\"Taken\">" + param + "</CORVANE>";

    // Opens the given number of elements and closes just the root, so the nesting depth equals
    // levels plus one.
    auto nested = [] (const std::string& open, int levels) {
        std::string text = "<CORVANE presetName=\"Taken\">";
        for (int i = 0; i < levels; ++i)
            text += open;
        return juce::String (text + "</CORVANE>");
    };
    const auto deep = nested ("<PARAM id=\"comp\" value=\"3\">", 200000);
    // Quoted "/>" must not hide the nesting from the depth check.
    const auto disguised = nested ("<a x=\"/>\">", 100000);

    // Each entity from b to k holds ten of the one before. With a at 16 characters, k would expand
    // to 16 * 10^10 characters if the parser followed it, so this case must be turned away before
    // expansion.
    juce::String entities = "<!DOCTYPE CORVANE [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c)
    {
        entities << "<!ENTITY " << juce::String::charToString ((juce::juce_wchar) c) << " \"";
        for (int i = 0; i < 10; ++i)
            entities << "&" << juce::String::charToString ((juce::juce_wchar) (c - 1)) << ";";
        entities << "\">";
    }
    entities << "]><CORVANE presetName=\"&k;\">" << param << "</CORVANE>";

    // A bare header: it promises 5 bytes of text and ends there.
    juce::MemoryBlock shortBlock ("VC2!\x05\x00\x00\x00", 8);
    auto otherMagic = block (stateText (good));
    static_cast<char*> (otherMagic.getData())[2] = '1';

    // In "truncated" the length is computed after the cut, so the header is consistent and just
    // the XML is broken: the 12 dropped characters are the closing root tag and the "/>" of the
    // PARAM.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty", {} },
        { "eight bytes", shortBlock },
        { "other magic", otherMagic },
        { "length zero", blockWithLength (stateText (good), 0) },
        { "length with top bit", blockWithLength (stateText (good), 0x80000100u) },
        { "not xml", block ("this is not xml at all") },
        { "other root", block (stateText ("<OTHER presetName=\"Taken\">" + param + "</OTHER>")) },
        { "truncated", block (stateText (good).dropLastCharacters (12)) },
        { "deep nesting", block (stateText (deep)) },
        { "disguised nesting", block (stateText (disguised)) },
        { "entity expansion", block (stateText (entities)) },
    };

    for (const auto& [label, data] : cases)
    {
        // A new processor for each case keeps one block's effect from hiding in the next case's
        // starting snapshot.
        CorvaneProcessor p;
        const auto before = snapshot (p);
        restore (p, data);
        EXPECT_EQ (snapshot (p), before) << label;
    }

    CorvaneProcessor p;
    const auto before = snapshot (p);
    // A null pointer with size zero and a negative size must both return without touching the
    // state.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (shortBlock.getData(), -4);
    EXPECT_EQ (snapshot (p), before);
}

TEST (PluginState, UnusableValuesKeepTheParameterAndOutOfRangeValuesClamp)
{
    const std::string huge (100000, '9');
    // 61 means the text was refused and the starting value stayed. Numbers outside the range are
    // held to its ends, so 150 gives 100 and -20 gives 0. Surrounding spaces are accepted, and
    // 40.2 lands on 40.
    const std::vector<std::pair<juce::String, float>> cases {
        { "nan", 61.0f },
        { "inf", 61.0f },
        { "-inf", 61.0f },
        { "", 61.0f },
        { "loud", 61.0f },
        { "12abc", 61.0f },
        { "0x20", 61.0f },
        { "1e999", 61.0f },
        { "1e99999", 61.0f },
        { huge, 61.0f },
        { "150", 100.0f },
        { "-20", 0.0f },
        { " 40.2 ", 40.0f },
        { "4.2e1", 42.0f },
    };

    for (const auto& [text, expected] : cases)
    {
        CorvaneProcessor p; // starts on "Brackwell": comp 61
        setValue (p, "drive", 12.0f);
        restore (p, block (stateText ("<CORVANE presetName=\"Brackwell\"><PARAM id=\"comp\" value=\"" + text + "\"/></CORVANE>")));
        EXPECT_FLOAT_EQ (valueOf (p, "comp"), expected) << text.substring (0, 20);
        // The block lists comp alone, so drive must keep its value whether or not comp's text was
        // usable.
        EXPECT_FLOAT_EQ (valueOf (p, "drive"), 12.0f);
        EXPECT_TRUE (std::isfinite (p.gatherSettings().comp));
    }
}

TEST (PluginState, PartialBlockChangesOnlyTheListedParameters)
{
    CorvaneProcessor p;
    setValue (p, "output", -6.0f);
    auto before = snapshot (p);

    // Without "presetName" the current name reads "Init"; a PARAM without "value" means the default.
    restore (p, block (stateText ("<CORVANE><PARAM id=\"comp\" value=\"10\"/><PARAM id=\"drive\"/></CORVANE>")));

    EXPECT_FLOAT_EQ (valueOf (p, "comp"), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "drive"), 0.0f);
    EXPECT_EQ (p.getPresetManager().getCurrentPresetName(), "Init");

    auto after = snapshot (p);
    // Copies the two expected changes into the old snapshot, so the comparison that follows covers
    // all the other parameters at once.
    before.values[(size_t) findParameterIndex ("comp")] = after.values[(size_t) findParameterIndex ("comp")];
    before.values[(size_t) findParameterIndex ("drive")] = after.values[(size_t) findParameterIndex ("drive")];
    EXPECT_EQ (after.values, before.values);
    EXPECT_FLOAT_EQ (valueOf (p, "output"), -6.0f);
}

TEST (PluginState, UnknownEntriesAreCarriedAndTheRootCaseIsIgnored)
{
    CorvaneProcessor p;
    // The unknown entry comes first, so comp loads only if reading carries on past it.
    restore (p, block (stateText ("<corvane presetName=\"Old Session\"><PARAM id=\"futureKnob\" value=\"3\"/>"
                                  "<PARAM id=\"comp\" value=\"22\"/></corvane>")));
    EXPECT_FLOAT_EQ (valueOf (p, "comp"), 22.0f);
    EXPECT_EQ (p.getPresetManager().getCurrentPresetName(), "Old Session");

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CORVANE"); // saved on in the proper case, so preset files made from it load
    auto* unknown = xml->getChildByAttribute ("id", "futureKnob");
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->getStringAttribute ("value"), "3");
    // The three extra children are the carried futureKnob and the two named here.
    EXPECT_EQ (xml->getNumChildElements(), (int) parameterTable().size() + 3); // with the A/B compare slots and the editor size
}

namespace
{
// Takes std::string so that malformed bytes reach the block exactly as typed, without passing
// through juce::String. The length here counts the terminator too, one more than block() writes
// for the same text.
juce::MemoryBlock rawBlock (const std::string& xml)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xml;
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock saveState (CorvaneProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return saved;
}
} // namespace

// Each body begins with a valid comp of 5, so applying entries before the whole text is checked
// would move comp off 33. The first literal is split after \xad because the A that follows would
// otherwise be read as part of the hex escape.
TEST (PluginState, MalformedUtf8IsRefusedAtTheDoor)
{
    CorvaneProcessor p;
    setValue (p, "comp", 33.0f);
    p.getPresetManager().setCurrentPresetName ("Before");
    const auto before = snapshot (p);

    // The overlong soft hyphen in an element name lost a byte of the name on every save.
    for (const std::string body : { "<PARAM id=\"comp\" value=\"5\"/><P\xc0\xad"
                                    "AM id=\"drive\" value=\"5\"/>",
                                    "<PARAM id=\"comp\" value=\"5\" note=\"\xe0\x80\x80\"/>",
                                    "<PARAM id=\"comp\" value=\"5\"/><X\xed\xa0\x80/>" })
    {
        restore (p, rawBlock ("<CORVANE presetName=\"After\">" + body + "</CORVANE>"));
        EXPECT_EQ (snapshot (p), before) << body;
    }
    restore (p, rawBlock ("<CORVANE presetName=\"Bad\xc0\x80name\"><PARAM id=\"comp\" value=\"5\"/></CORVANE>"));
    EXPECT_EQ (snapshot (p), before);
}

TEST (PluginState, CarriedChildrenRoundTripByteForByte)
{
    CorvaneProcessor p;
    const std::string carried = "<Future id=\"x\" note=\"\xe2\x82\xac &amp; \xf0\x9f\x8e\xa4 &lt;\"/>"
                                "<PARAM id=\"laterKnob\" value=\"0.25\"/><Group><Inner a=\"1\"/></Group>";
    restore (p, rawBlock ("<CORVANE presetName=\"Carried\">" + carried + "</CORVANE>"));
    EXPECT_EQ (p.getPresetManager().getCurrentPresetName(), "Carried");

    const auto first = saveState (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (xml, nullptr);
    // The wrapper element gives the carried siblings the single root that XML needs.
    const auto original = juce::parseXML (juce::String::fromUTF8 (("<C>" + carried + "</C>").c_str()));
    ASSERT_NE (original, nullptr);
    for (auto* child : original->getChildIterator())
    {
        const auto* kept = xml->getChildByName (child->getTagName());
        // A lookup by tag would return the first PARAM, which may be an ordinary parameter, so
        // this one is found by its id.
        if (child->getTagName() == "PARAM")
            kept = xml->getChildByAttribute ("id", "laterKnob");
        ASSERT_NE (kept, nullptr) << child->getTagName();
        EXPECT_TRUE (kept->isEquivalentTo (child, false)) << child->getTagName();
    }

    // Restoring a processor's own save must be a fixed point: a child duplicated, dropped or
    // re-escaped in any round would make the bytes differ from the first save.
    auto saved = first;
    for (int round = 0; round < 4; ++round)
    {
        restore (p, saved);
        saved = saveState (p);
        EXPECT_EQ (saved, first) << "round " << round;
    }
}

// The editor's window size travels in the state, beside the parameters and never among them.
TEST (PluginState, EditorSizeTravelsAndOldStatesKeepTheCurrentSize)
{
    CorvaneProcessor source;
    source.getEditorSize().set (1425, 760);
    const auto saved = saveState (source);

    CorvaneProcessor target;
    EXPECT_EQ (target.getEditorSize().get(), juce::Point<int> (1200, 640));
    restore (target, saved);
    EXPECT_EQ (target.getEditorSize().get(), juce::Point<int> (1425, 760));
    // The size is held outside the parameter tree, so its element must not remain there after a
    // restore.
    EXPECT_FALSE (target.getValueTreeState().state.getChildWithName (editorChildTag).isValid());
    EXPECT_EQ (saveState (target), saved);

    // A state from before the size was kept: parameters load, the size stays as it is.
    CorvaneProcessor old;
    old.getEditorSize().set (1000, 533);
    restore (old, rawBlock ("<CORVANE presetName=\"Old\"><PARAM id=\"drive\" value=\"44.0\"/></CORVANE>"));
    EXPECT_EQ (old.getPresetManager().getCurrentPresetName(), "Old");
    EXPECT_NEAR (valueOf (old, "drive"), 44.0f, 1.0e-4f);
    EXPECT_EQ (old.getEditorSize().get(), juce::Point<int> (1000, 533));

    // Unusable sizes change nothing; sizes beyond the limits are held to them.
    struct Case
    {
        const char* child;
        int w, h;
    };
    // A width that is missing, not a number, negative or as large as 1e9 discards the pair, so the
    // valid height of 700 is not applied either. 99999 by 10 is still usable and is clamped on
    // each axis, to 2400 by 480.
    for (const auto& c : { Case { "<EDITOR width=\"abc\" height=\"700\"/>", 1000, 533 }, Case { "<EDITOR width=\"-5\" height=\"700\"/>", 1000, 533 },
                           Case { "<EDITOR width=\"1e9\" height=\"700\"/>", 1000, 533 }, Case { "<EDITOR height=\"700\"/>", 1000, 533 },
                           Case { "<EDITOR width=\"99999\" height=\"10\"/>", 2400, 480 }, Case { "<EDITOR width=\" 1300 \" height=\"700\"/>", 1300, 700 } })
    {
        SCOPED_TRACE (c.child);
        // Puts the size back first, since an earlier case may have changed it and "unchanged" is
        // judged against 1000 by 533.
        old.getEditorSize().set (1000, 533);
        restore (old, rawBlock (std::string ("<CORVANE presetName=\"Old\">") + c.child + "</CORVANE>"));
        EXPECT_EQ (old.getEditorSize().get(), juce::Point<int> (c.w, c.h));
        EXPECT_FALSE (old.getValueTreeState().state.getChildWithName (editorChildTag).isValid());
    }
}
