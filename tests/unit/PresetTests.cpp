/*
 * Drives a processor's preset manager through listing, stepping, loading, saving, importing,
 * renaming and deleting, and checks the parameters, the folder on disk and the error texts that
 * result. The fixture gives its tests a new processor on an emptied presets folder; the tests then
 * plant files there directly or go through the manager. Cases that must be refused take a snapshot
 * of the preset name and parameter values first and expect to find the same afterwards. Planted
 * files usually carry a telling "comp" value, so that a load that should not have happened shows
 * up.
 */
#include <gtest/gtest.h>

#include "plugin/CorvaneProcessor.h"

#include "ProcessorHelpers.h"
#include "presets/FactoryPresets.h"

#if ! JUCE_WINDOWS
#include "FileSizeLimit.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace corvane;

namespace
{
using test::setValue;
using test::snapshot;
using test::valueOf;

// Rounds and clamps a table value the way the parameter's own range does, so that it can be
// compared with what the parameter reads back. The id must belong to an existing parameter, as the
// lookup result is used unchecked.
float snapped (CorvaneProcessor& p, const juce::String& id, float value)
{
    return p.getValueTreeState().getParameter (id)->getNormalisableRange().snapToLegalValue (value);
}

// Both sides are normalised values and are compared exactly, without a tolerance. A load that
// lands merely close to a default therefore counts as not at defaults.
bool allAtDefaults (CorvaneProcessor& p)
{
    for (auto* param : p.getParameters())
        if (param->getValue() != param->getDefaultValue())
            return false;
    return true;
}

// The pieces are joined without XML escaping: names must hold no quotes, ampersands or angle
// brackets, and params is ready-made markup. The root tag is an argument so that a test can also
// build a file with the wrong one.
juce::String presetXml (const juce::String& root, const juce::String& name, const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " presetName=\"" + name + "\">" + params + "</" + root + ">";
}

// Sets or clears "CORVANE_PRESET" for one scope; the test main starts with it unset.
struct ScopedStartPreset
{
    // Must be constructed before the processor it is meant for, since the start preset is chosen
    // while the processor is being built. The end of the scope clears the variable instead of
    // restoring an earlier value, so two of these must not be nested.
    explicit ScopedStartPreset (const char* value) { setenv ("CORVANE_PRESET", value, 1); }
    ~ScopedStartPreset() { unsetenv ("CORVANE_PRESET"); }
};

// The order matters: the table is compared with this list index by index, and stepping relies on
// the first and last entries. Entries 0 to 7 belong to "FACTORY", 8 to 15 to "ARTIST STYLES" and
// 16 to 21 to "BACKS & ADLIBS".
const juce::StringArray expectedNames {
    "Brackwell", "Radio Ready", "Warm Ballad", "Rap Upfront", "Dreamy Space", "Lo-Fi Tape", "Podcast Clean", "Init",
    "Quillon Style", "Pellum Style", "Sorelle Style", "Nimbra Style", "Torvel Style", "Marbek Style", "Halvic Style",
    "Veyrac Style", "Backs - Wide Double", "Backs - Soft Stack", "Adlibs - Phone", "Adlibs - Space Delay",
    "Adlibs - Crushed", "Adlibs - Tremolo Gate"
};

// Every test here runs on an empty presets folder that lies under the test main's temporary
// home, never under the real one.
class Presets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = PresetManager::getPresetsFolder();
#if JUCE_WINDOWS
        // The test main runs only inside the build's own Wine prefix.
        ASSERT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)));
#else
        const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
        // The user database gives the account's home independently of the HOME variable, which is
        // what makes the two comparable. An account without an entry yields null, and then there
        // is nothing to compare with.
        const auto* account = getpwuid (getuid());
        ASSERT_TRUE (folder.isAChildOf (home)) << folder.getFullPathName();
        ASSERT_TRUE (account == nullptr || home != juce::File (account->pw_dir)) << "HOME is the real home";
#endif

        // Clears the level above the presets folder as well, because some tests put files beside
        // it. The processor is built only afterwards, so its manager starts on a folder that
        // exists and is empty.
        folder.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        p = std::make_unique<CorvaneProcessor>();
    }

    void TearDown() override
    {
        // The processor goes first, so that no manager is still alive when its folder is removed.
        p.reset();
        folder.getParentDirectory().deleteRecursively();
    }

    PresetManager& manager() { return p->getPresetManager(); }
    // Not getChildFile: that reads a leading "~" as another user's home.
    juce::File presetFile (const juce::String& name) { return juce::File (folder.getFullPathName() + "/" + name + ".cvp"); }

    // Names of everything directly in the folder, hidden entries included, so that a scratch file
    // left by a failed save or import would be seen. The first search leaves hidden entries out
    // and the second adds the names that begin with a dot. The sort respects letter case, so
    // capitals come before small letters and "~" comes after both.
    juce::StringArray folderContents()
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
    std::unique_ptr<CorvaneProcessor> p;
};
} // namespace

//==============================================================================
// Every factory value is one its parameter can hold: in range, a switch at 0 or 1, a choice at
// one of its indices; no preset names a row twice or one that does not exist.
TEST (FactoryPresets, TableOrderCategoriesAndLegalValues)
{
    CorvaneProcessor p;
    const auto& table = getFactoryPresets();
    ASSERT_EQ (table.size(), 22u);

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& preset = table[i];
        SCOPED_TRACE (preset.name);
        EXPECT_EQ (preset.name, expectedNames[(int) i]);
        EXPECT_EQ (preset.category, i < 8 ? "FACTORY" : i < 16 ? "ARTIST STYLES"
                                                               : "BACKS & ADLIBS");

        std::set<juce::String> inEntry;
        for (const auto& [id, value] : preset.values)
        {
            const int index = findParameterIndex (id);
            // Stops the test on an unknown id, because the negative index would be used on the
            // parameter table next.
            ASSERT_GE (index, 0) << id;
            const auto& row = parameterTable()[(size_t) index];
            const auto& range = p.getValueTreeState().getParameter (id)->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << id << " " << value;
            // The range check alone would let a switch stand at 0.5, which lies between 0 and 1.
            // Rows that are not floating must therefore hold whole numbers too.
            if (row.kind != ParamKind::floating)
            {
                EXPECT_EQ (value, std::round (value)) << id << " " << value;
            }
            EXPECT_TRUE (inEntry.insert (id).second) << id << " listed twice";
        }
        // The set has a single entry per id, so this asks whether "comp" is listed at all: "Init"
        // must leave it out and the other presets must name it.
        EXPECT_EQ (inEntry.count ("comp"), preset.name == "Init" ? 0u : 1u);
    }

    // Built once: every call hands back the same table.
    EXPECT_EQ (&getFactoryPresets(), &table);
}

TEST_F (Presets, ManagerNamesAndCategories)
{
    EXPECT_EQ (manager().getFactoryPresetNames(), expectedNames);
    EXPECT_EQ (manager().getAllPresetNames(), expectedNames);
    EXPECT_EQ (manager().getFactoryCategory ("Brackwell"), "FACTORY");
    EXPECT_EQ (manager().getFactoryCategory ("Nimbra Style"), "ARTIST STYLES");
    EXPECT_EQ (manager().getFactoryCategory ("Adlibs - Phone"), "BACKS & ADLIBS");
    // The category lookup respects letter case, unlike loading and isFactoryPresetName, which
    // accept "brackwell" as the factory preset.
    EXPECT_EQ (manager().getFactoryCategory ("brackwell"), "");
    EXPECT_EQ (manager().getFactoryCategory ("My Vocal"), "");
}

TEST_F (Presets, FreshInstanceLoadsTheStartPreset)
{
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");
    // The first table entry is "Brackwell", by the order checked above. Its values are snapped
    // before comparing, since a parameter with a step can hold only the nearest legal value.
    for (const auto& [id, value] : getFactoryPresets().front().values)
        EXPECT_FLOAT_EQ (valueOf (*p, id), snapped (*p, id, value)) << id;
    EXPECT_FLOAT_EQ (valueOf (*p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "dlyReturn"), 0.0f);

    // A name that matches no preset, or that looks like a path, does not fall back to "Brackwell"
    // but ends at "Init" with every parameter at its default.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "", "Brackwell" },
        { "Radio Ready", "Radio Ready" },
        { "No Such Preset", "Init" },
        { "../escape", "Init" },
    };
    for (const auto& [env, expected] : cases)
    {
        // Declared before the processor so that the variable is already set during construction.
        // Destruction runs the other way round, so the processor is gone before the variable is
        // cleared, and the next round starts with it unset.
        ScopedStartPreset start (env);
        CorvaneProcessor q;
        EXPECT_EQ (q.getPresetManager().getCurrentPresetName(), expected) << env;
        if (expected == "Init")
        {
            EXPECT_TRUE (allAtDefaults (q)) << env;
        }
    }

    ScopedStartPreset start ("Radio Ready");
    CorvaneProcessor radio;
    EXPECT_FLOAT_EQ (valueOf (radio, "comp"), 70.0f);
    EXPECT_FLOAT_EQ (valueOf (radio, "revType"), 3.0f);
}

TEST_F (Presets, FactoryLoadSetsEveryParameterInsideAGesture)
{
    // Counts the notifications a host would receive. The counters are plain ints because the load
    // runs on this thread and the parameter callbacks arrive during the call.
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int changes = 0, begins = 0, ends = 0;
    } counter;

    setValue (*p, "input", 6.0f);
    setValue (*p, "compOn", 0.0f);
    setValue (*p, "fxTremRate", 9.0f);

    // Attached only around the load, so the three setValue calls above do not count. It is removed
    // again before the counter goes out of scope, as the processor keeps only a pointer to it.
    p->addListener (&counter);
    manager().loadPreset ("Init");
    p->removeListener (&counter);

    // One gesture begin, one change and one gesture end per table row. A load that skipped rows
    // whose value stays the same would bring the number of changes below the table size.
    EXPECT_EQ (counter.begins, (int) parameterTable().size());
    EXPECT_EQ (counter.ends, (int) parameterTable().size());
    EXPECT_EQ (counter.changes, (int) parameterTable().size());
    EXPECT_TRUE (allAtDefaults (*p));
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
}

TEST_F (Presets, FactoryPresetsResetWhatTheyDoNotList)
{
    // Leaves state behind from two sources, an earlier preset and changes made by hand. The next
    // factory load has to clear both.
    manager().loadPreset ("Quillon Style");
    ASSERT_GT (valueOf (*p, "fxFlangerOn"), 0.5f);
    setValue (*p, "input", -3.0f);
    setValue (*p, "eqOn", 0.0f);

    manager().loadPreset ("Podcast Clean");
    EXPECT_EQ (manager().getCurrentPresetName(), "Podcast Clean");
    for (const char* id : { "fxFlangerOn", "fxDoublerOn", "fxWidenOn", "chorus", "revReturn", "input" })
        EXPECT_FLOAT_EQ (valueOf (*p, id), 0.0f) << id;
    // Back at 1 after being set to 0 by hand, so the reset is not a matter of writing zeros.
    EXPECT_FLOAT_EQ (valueOf (*p, "eqOn"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "revDecay"), 2.3f);
    EXPECT_FLOAT_EQ (valueOf (*p, "fxWidenWidth"), 150.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 55.0f);
    EXPECT_FLOAT_EQ (valueOf (*p, "presence"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (*p, "lowCut"), 80.0f);
}

TEST_F (Presets, ListingMergesUserFilesAndSteppingWraps)
{
    const juce::StringArray factory = manager().getFactoryPresetNames();
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");
    // With no user files the list holds only the 22 factory names, so stepping back from the first
    // wraps to the last. The tremolo value below shows that stepping loads the preset and does not
    // just move the name.
    manager().previousPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Adlibs - Tremolo Gate");
    EXPECT_FLOAT_EQ (valueOf (*p, "fxTremDiv"), 8.0f);
    manager().nextPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");

    // All four files hold 7 for "comp", whereas the factory "Brackwell" has 61. The value read
    // back therefore tells whether a file or the factory table was used.
    for (const char* name : { "beta", "Alpha", "Init", "brackwell" })
        presetFile (name).replaceWithText (presetXml ("CORVANE", name, "<PARAM id=\"comp\" value=\"7\"/>"));
    // Three entries that must stay out of the list: a preset one level down, a file with another
    // extension, and a folder whose name ends like a preset file. Calling create also makes the
    // missing "sub" folder.
    folder.getChildFile ("sub").getChildFile ("Deep.cvp").create();
    folder.getChildFile ("notes.txt").create();
    folder.getChildFile ("Folder.cvp").createDirectory();

    // User files named as a factory preset, letter case ignored, are not listed: the bar shows
    // names in capitals, where "brackwell" would pass for the factory "Brackwell".
    auto expected = factory;
    expected.addArray ({ "Alpha", "beta" });
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "Alpha", "beta" }));
    EXPECT_EQ (manager().getAllPresetNames(), expected);

    // Such a name loads the factory preset, never the file.
    manager().loadPreset ("Init");
    EXPECT_TRUE (allAtDefaults (*p));
    manager().loadPreset ("brackwell");
    // The current name takes the factory spelling, not the one that was asked for.
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 61.0f);

    // The list now has 24 names, the 22 factory presets followed by "Alpha" and "beta". Stepping
    // back from index 0 goes to index 23, and stepping forward from there returns to index 0.
    manager().loadPreset ("Brackwell");
    manager().previousPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "beta");
    manager().nextPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");

    // A current name that is in no list steps to the first or the last.
    manager().setCurrentPresetName ("Gone Missing");
    manager().nextPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");
    manager().setCurrentPresetName ("Gone Missing");
    manager().previousPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "beta");

    const auto before = snapshot (*p);
    for (const char* name : { "Nowhere", "sub/Deep", "Deep", "Folder", "notes", "" })
    {
        manager().loadPreset (name);
        EXPECT_EQ (snapshot (*p), before) << name;
    }
}

//==============================================================================
TEST_F (Presets, SaveAndLoadRoundTrip)
{
    manager().loadPreset ("Quillon Style");
    setValue (*p, "input", 2.5f);
    setValue (*p, "fxTremRate", 7.25f);

    ASSERT_TRUE (manager().savePreset ("Take One"));
    // Taken after the save, because saving changes the current name, which the snapshot carries
    // along with the values.
    const auto saved = snapshot (*p);
    EXPECT_EQ (manager().getCurrentPresetName(), "Take One");
    EXPECT_EQ (folderContents(), juce::StringArray ("Take One.cvp"));

    const auto text = presetFile ("Take One").loadFileAsString();
    // Pins the head of the file character by character, including the CRLF line ends and the blank
    // line after the declaration.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CORVANE"));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Take One");
    // A saved preset has one element for each row of the table, so loading it leaves no parameter
    // at whatever the session had before.
    EXPECT_EQ (xml->getNumChildElements(), (int) parameterTable().size());

    // Moves the parameters away first. Without this step the comparison would pass even if loading
    // "Take One" did nothing.
    manager().loadPreset ("Init");
    manager().loadPreset ("Take One");
    auto loaded = snapshot (*p);
    EXPECT_EQ (loaded, saved);
    EXPECT_EQ (loaded.name, "Take One");

    // Saving again under the name overwrites without asking.
    setValue (*p, "comp", 20.0f);
    ASSERT_TRUE (manager().savePreset ("Take One"));
    // Three different values keep the outcomes apart: 20 is in the new file, 90 is only in the
    // session, and the first save held the value from "Quillon Style".
    setValue (*p, "comp", 90.0f);
    manager().loadPreset ("Take One");
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 20.0f);
    EXPECT_EQ (folderContents(), juce::StringArray ("Take One.cvp"));
}

TEST_F (Presets, SaveNamesAreTrimmedAndCleaned)
{
    // The colon is dropped and the outer spaces are trimmed, which leaves "Lead Verse" for both
    // the file and the current name.
    ASSERT_TRUE (manager().savePreset ("  Lead: Verse  "));
    EXPECT_TRUE (presetFile ("Lead Verse").existsAsFile());
    EXPECT_EQ (manager().getCurrentPresetName(), "Lead Verse");

    // A leading "~" stays a plain name inside the folder.
    ASSERT_TRUE (manager().savePreset ("~draft"));
    EXPECT_TRUE (presetFile ("~draft").existsAsFile());
    // The file was saved while "comp" still stood at the 61 of "Brackwell". Moving it to 3 first
    // means that reading 61 again proves the file was found and loaded.
    setValue (*p, "comp", 3.0f);
    manager().loadPreset ("~draft");
    EXPECT_EQ (manager().getCurrentPresetName(), "~draft");
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 61.0f);

    const auto before = snapshot (*p);
    // Names with nothing usable left after cleaning, or made of dots alone, are refused before
    // anything is written. The folder check below confirms that just the two earlier files exist.
    for (const char* name : { "", "   ", "???", " :/\\ ", "..", "." })
    {
        EXPECT_FALSE (manager().savePreset (name)) << name;
        EXPECT_EQ (snapshot (*p), before) << name;
    }
    EXPECT_EQ (folderContents(), juce::StringArray ({ "Lead Verse.cvp", "~draft.cvp" }));
}

TEST_F (Presets, FailedSaveKeepsTheOldFileAndNameAndLeavesNoScratchFile)
{
    ASSERT_TRUE (manager().savePreset ("Keep"));
    const auto good = presetFile ("Keep").loadFileAsString();
    // Makes sure the limit set below, half this length, is at least 1024, so the save is cut off
    // partway through real content.
    ASSERT_GT (good.length(), 2048);
    // Makes the session differ from the saved file. If the failed save replaced the file or took
    // over the name, the checks below would notice.
    manager().loadPreset ("Radio Ready");

#if ! JUCE_WINDOWS // no per-process file size limit there to stand in for a full disk
    // A disk with room for half of it: the write comes back short, which the framework's
    // stream does not report.
    bool saved = true;
    {
        // The limit is in force only inside this block. The result is carried out in a variable so
        // that the assertions, and any output they write, run after it has been lifted.
        test::ScopedFileSizeLimit full ((rlim_t) good.length() / 2);
        saved = manager().savePreset ("Keep");
    }
    EXPECT_FALSE (saved);
    EXPECT_EQ (manager().getLastError(), "Could not save \"Keep\": the disk is full.");
    EXPECT_EQ (manager().getCurrentPresetName(), "Radio Ready");
    EXPECT_EQ (presetFile ("Keep").loadFileAsString(), good);
#endif

    // A folder in the way of the target cannot be replaced.
    presetFile ("Blocked").getChildFile ("keep").create();
    EXPECT_FALSE (manager().savePreset ("Blocked"));
    EXPECT_EQ (manager().getLastError(), "Could not save \"Blocked\": it is a folder.");
    EXPECT_EQ (manager().getCurrentPresetName(), "Radio Ready");
    // The listing includes hidden names, so this also shows that neither failure left a temporary
    // file behind.
    EXPECT_EQ (folderContents(), juce::StringArray ({ "Blocked.cvp", "Keep.cvp" }));

    // A load that succeeds clears the error text of the failure before it.
    EXPECT_TRUE (manager().loadPreset ("Keep"));
    EXPECT_EQ (manager().getLastError(), "");
}

TEST_F (Presets, FactoryNamesAreRefusedForUserPresets)
{
    const auto before = snapshot (*p);
    for (const char* name : { "Brackwell", "  init ", "RADIO READY" })
    {
        // The test trims here because this query is given the bare name, while savePreset receives
        // the raw text and must do its own trimming. Letter case is ignored by both.
        EXPECT_TRUE (manager().isFactoryPresetName (juce::String (name).trim())) << name;
        EXPECT_FALSE (manager().savePreset (name)) << name;
        EXPECT_TRUE (manager().getLastError().contains ("is the name of a factory preset")) << name;
        EXPECT_EQ (snapshot (*p), before) << name;
    }
    EXPECT_FALSE (manager().isFactoryPresetName ("Brackwell 2"));
    EXPECT_TRUE (folderContents().isEmpty());

    // createTempFile only picks an unused path and creates nothing, so the folder still has to be
    // made.
    const auto elsewhere = juce::File::createTempFile ("import");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // The content is a well-formed preset, so that its name is the only ground for refusing the
    // import.
    elsewhere.getChildFile ("Init.cvp").replaceWithText (presetXml ("CORVANE", "Init", "<PARAM id=\"comp\" value=\"5\"/>"));
    EXPECT_FALSE (manager().importPreset (elsewhere.getChildFile ("Init.cvp")));
    EXPECT_TRUE (manager().getLastError().contains ("is the name of a factory preset"));
    EXPECT_TRUE (folderContents().isEmpty());
    elsewhere.deleteRecursively();

    EXPECT_FALSE (manager().renameUserPreset ("Brackwell", "Mine"));
    EXPECT_EQ (manager().getLastError(), "Factory presets cannot be renamed.");
    EXPECT_FALSE (manager().deleteUserPreset ("Init"));
    EXPECT_EQ (manager().getLastError(), "Factory presets cannot be deleted.");
}

TEST_F (Presets, RenameAndDeleteUserPresets)
{
    ASSERT_TRUE (manager().savePreset ("Verse"));
    ASSERT_TRUE (manager().savePreset ("Chorus"));
    const auto verse = presetFile ("Verse").loadFileAsString();
    // Makes "Verse" the current preset, since the last save left "Chorus" current. Only then can
    // the rename show that the current name follows the file.
    manager().loadPreset ("Verse");
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "Chorus", "Verse" }));

    ASSERT_TRUE (manager().renameUserPreset ("Verse", " Verse: Take 2 "));
    EXPECT_EQ (manager().getLastError(), "");
    EXPECT_EQ (manager().getCurrentPresetName(), "Verse Take 2"); // the current preset follows
    // The rename moves the file without rewriting it, so the presetName attribute inside still
    // says "Verse". That does no harm, because a loaded preset is named after its file.
    EXPECT_EQ (presetFile ("Verse Take 2").loadFileAsString(), verse);
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "Chorus", "Verse Take 2" }));

    struct Refusal
    {
        const char* from;
        const char* to;
        const char* reason;
    };
    // The first three cases start from "Chorus", which exists, so the target name is what gets
    // refused: taken, reserved for a factory preset, or blank. The last two fail on the source; a
    // source written as a path is reported as missing, not followed out of the folder.
    for (const auto& r : { Refusal { "Chorus", "Verse Take 2", "A preset named \"Verse Take 2\" already exists." },
                           Refusal { "Chorus", "brackwell", "\"brackwell\" is the name of a factory preset. Please choose another name." },
                           Refusal { "Chorus", " ", "Please type a name for the preset." },
                           Refusal { "Missing", "Other", "There is no user preset named \"Missing\"." },
                           Refusal { "../Chorus", "Other", "There is no user preset named \"../Chorus\"." } })
    {
        EXPECT_FALSE (manager().renameUserPreset (r.from, r.to)) << r.from << " -> " << r.to;
        EXPECT_EQ (manager().getLastError(), r.reason);
    }
    EXPECT_EQ (folderContents(), juce::StringArray ({ "Chorus.cvp", "Verse Take 2.cvp" }));

    ASSERT_TRUE (manager().deleteUserPreset ("Chorus"));
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("Verse Take 2"));
    EXPECT_FALSE (manager().deleteUserPreset ("Chorus"));
    EXPECT_EQ (manager().getLastError(), "There is no user preset named \"Chorus\".");
    EXPECT_EQ (folderContents(), juce::StringArray ("Verse Take 2.cvp"));
}

TEST_F (Presets, LoadingAFileTakesItsNameAndOnlyTheValuesItHolds)
{
    setValue (*p, "output", -4.0f);
    // One case per parameter: 12 is taken as it is, "nan" and "inf" are ignored so that the old
    // values stay, and 500 is clamped to the upper limit of 100. "output" is not in the file and
    // keeps its -4, unlike a factory load, which resets what it does not list.
    presetFile ("Named").replaceWithText (presetXml ("CORVANE", "Something Else",
                                                     "<PARAM id=\"comp\" value=\"12\"/><PARAM id=\"mix\" value=\"nan\"/>"
                                                     "<PARAM id=\"drive\" value=\"inf\"/><PARAM id=\"tone\" value=\"500\"/>"));
    // Starts from the state before the load and changes only what the file may change, so a side
    // effect on another parameter would fail the comparison.
    auto expected = snapshot (*p);
    expected.values[(size_t) findParameterIndex ("comp")] = 12.0f;
    expected.values[(size_t) findParameterIndex ("tone")] = 100.0f;
    expected.name = "Named";

    manager().loadPreset ("Named");
    EXPECT_EQ (snapshot (*p), expected);
    EXPECT_TRUE (std::isfinite (p->gatherSettings().drive));
}

TEST_F (Presets, UnreadablePresetFilesChangeNothing)
{
    ASSERT_TRUE (manager().savePreset ("Whole"));
    const auto whole = presetFile ("Whole").loadFileAsString();

    // A hundred thousand nested elements that are never closed. A parser that recurses once per
    // level could run out of stack here, so the loader has to refuse such a file without crashing.
    std::string deep = "<CORVANE>";
    for (int i = 0; i < 100000; ++i)
        deep += "<PARAM>";

    // "Other" and "Lower" are well-formed and differ only in the root tag, so the tag must match
    // exactly, letter case included. "Truncated" is the first half of a file the manager wrote
    // itself.
    const std::vector<std::pair<const char*, juce::String>> contents {
        { "Empty", "" },
        { "Text", "just some words" },
        { "Other", presetXml ("PRESET", "Other", "<PARAM id=\"comp\" value=\"5\"/>") },
        { "Lower", presetXml ("corvane", "Lower", "<PARAM id=\"comp\" value=\"5\"/>") },
        { "Truncated", whole.substring (0, whole.length() / 2) },
        { "Deep", juce::String (deep) },
    };
    for (const auto& [name, text] : contents)
        presetFile (name).replaceWithText (text);
    presetFile ("Folder").createDirectory();

    // 44 and "Before" occur in none of the files, so even a partial load would change the
    // snapshot.
    setValue (*p, "comp", 44.0f);
    manager().setCurrentPresetName ("Before");
    const auto before = snapshot (*p);

    for (const auto& [name, text] : contents)
    {
        EXPECT_FALSE (manager().loadPresetFile (presetFile (name))) << name;
        EXPECT_EQ (snapshot (*p), before) << name;
    }
    for (const char* name : { "Folder", "Missing" })
    {
        EXPECT_FALSE (manager().loadPresetFile (presetFile (name))) << name;
        EXPECT_EQ (snapshot (*p), before) << name;
    }
}

TEST_F (Presets, ImportCopiesIntoTheFolderAndLoads)
{
    // Two levels above the presets folder and thus outside the tree that the fixture clears. The
    // test has to remove this folder itself at the end.
    const auto elsewhere = folder.getParentDirectory().getParentDirectory().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto source = elsewhere.getChildFile ("Vox.cvp");
    source.replaceWithText (presetXml ("CORVANE", "Vox", "<PARAM id=\"comp\" value=\"33\"/>"));
    // A user preset of the same name is already there with 11. Reading 33 afterwards shows that
    // the import replaced it and loaded the new content.
    presetFile ("Vox").replaceWithText (presetXml ("CORVANE", "Vox", "<PARAM id=\"comp\" value=\"11\"/>"));

    EXPECT_TRUE (manager().importPreset (source));
    EXPECT_EQ (presetFile ("Vox").loadFileAsString(), source.loadFileAsString());
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 33.0f);
    EXPECT_EQ (manager().getCurrentPresetName(), "Vox");
    EXPECT_EQ (folderContents(), juce::StringArray ("Vox.cvp"));

    // A file already in the folder is only loaded.
    setValue (*p, "comp", 1.0f);
    EXPECT_TRUE (manager().importPreset (presetFile ("Vox")));
    EXPECT_FLOAT_EQ (valueOf (*p, "comp"), 33.0f);
    EXPECT_EQ (folderContents(), juce::StringArray ("Vox.cvp"));

    elsewhere.deleteRecursively();
}

TEST_F (Presets, FailedImportKeepsTheFolderAsItWas)
{
    const auto elsewhere = folder.getParentDirectory().getParentDirectory().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    presetFile ("Vox").replaceWithText (presetXml ("CORVANE", "Vox", "<PARAM id=\"comp\" value=\"11\"/>"));
    const auto userText = presetFile ("Vox").loadFileAsString();
    // The bad source shares its name with a good user preset, so it has to be found unreadable
    // before the existing file is replaced.
    elsewhere.getChildFile ("Vox.cvp").replaceWithText ("not a preset");
    elsewhere.getChildFile ("Folder.cvp").createDirectory();

    const auto before = snapshot (*p);
    for (const char* name : { "Vox.cvp", "Missing.cvp", "Folder.cvp" })
    {
        EXPECT_FALSE (manager().importPreset (elsewhere.getChildFile (name))) << name;
        EXPECT_EQ (snapshot (*p), before) << name;
    }
    EXPECT_EQ (presetFile ("Vox").loadFileAsString(), userText);
    EXPECT_EQ (folderContents(), juce::StringArray ("Vox.cvp"));

#if ! JUCE_WINDOWS
    // A good file over the same name on a full disk.
    const auto bigger = presetXml ("CORVANE", "Vox", juce::String::repeatedString ("<PARAM id=\"comp\" value=\"22\"/>", 200));
    ASSERT_TRUE (elsewhere.getChildFile ("Vox.cvp").replaceWithText (bigger));
    bool imported = true;
    {
        // The room is the length of the old file, which holds a single PARAM element. The new one
        // has 200 of them at 29 characters each, 5800 characters before the header, so it cannot
        // fit and the old file must survive.
        test::ScopedFileSizeLimit full ((rlim_t) userText.length());
        imported = manager().importPreset (elsewhere.getChildFile ("Vox.cvp"));
    }
    EXPECT_FALSE (imported);
    EXPECT_EQ (manager().getLastError(), "Could not import \"Vox.cvp\": the disk is full.");
    EXPECT_EQ (snapshot (*p), before);
    EXPECT_EQ (presetFile ("Vox").loadFileAsString(), userText);
    EXPECT_EQ (folderContents(), juce::StringArray ("Vox.cvp"));
#endif

    elsewhere.deleteRecursively();
}

TEST_F (Presets, PathLikeNamesLoadNothing)
{
    const auto outside = presetXml ("CORVANE", "Outside", "<PARAM id=\"comp\" value=\"2\"/>");
    // These files are valid presets placed where careless path joining would find them, so a wrong
    // load would set "comp" to 2. "../escape" leads to this one, "sub/inner" to the next, and ".."
    // with the extension added gives "...cvp".
    folder.getParentDirectory().getChildFile ("escape.cvp").replaceWithText (outside);
    folder.getChildFile ("sub").getChildFile ("inner.cvp").replaceWithText (outside);
    folder.getChildFile ("...cvp").replaceWithText (outside);

    const auto before = snapshot (*p);
    for (const char* name : { "../escape", "..\\escape", "sub/inner", "..", "/tmp/escape" })
    {
        manager().loadPreset (name);
        EXPECT_EQ (snapshot (*p), before) << name;
    }
}

namespace
{
void setModificationTime (const juce::File& f, time_t seconds)
{
#if JUCE_WINDOWS
    ASSERT_TRUE (f.setLastModificationTime (juce::Time ((juce::int64) seconds * 1000))) << f.getFullPathName();
#else
    // Sets access and modification time alike, to a whole second with no nanoseconds, so that
    // times written by separate calls compare as equal. The call works on folders as well as
    // files.
    const timespec times[2] { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ (utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0) << f.getFullPathName();
#endif
}
} // namespace

TEST_F (Presets, HostileFolderEntriesAreNotListedAndNeverBlockOrCrash)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs, device links and names that are not UTF-8 are POSIX cases";
#else
    for (const char* name : { "A", "B" })
        presetFile (name).replaceWithText (presetXml ("CORVANE", name, "<PARAM id=\"comp\" value=\"9\"/>"));
    presetFile ("Garbage").replaceWithText ("<CORVANE><PARAM");
    presetFile ("Empty").create();
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here.
    // The manager must look at the type of the entry before opening it, or the test would hang.
    ASSERT_EQ (mkfifo (presetFile ("Pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // Reading this device never reaches an end, so a loader that read the whole file through the
    // link would not come back.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presetFile ("Zero"), true));
    // A link that points to itself, as the relative target is looked up in the link's own folder.
    // Resolving it fails instead of leading to a file.
    ASSERT_EQ (symlink ("Loop.cvp", presetFile ("Loop").getFullPathName().toRawUTF8()), 0);

    // Names the framework's string code mishandles (overlong forms and a surrogate), removed
    // here because the framework's own folder removal would trip over them too.
    struct RawNames
    {
        // Each path is added before its entry is created, so the clean-up also covers a test that
        // stops halfway. The object is destroyed when the test body ends, before the fixture
        // removes the folder.
        std::vector<std::string> paths;
        ~RawNames()
        {
            for (const auto& path : paths)
                ::unlink (path.c_str());
        }
    } raw;
    const std::string folderPath = folder.getFullPathName().toStdString() + "/";
    for (int i = 0; i < 10; ++i)
    {
        raw.paths.push_back (folderPath + "e" + std::to_string (i) + "\xc0\x80" + std::string (200, 'A') + ".cvp");
        const int fd = ::open (raw.paths.back().c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
    // The second literal is split because a hex escape takes in every hex digit that follows: the
    // "A" of "AM" would otherwise become part of the escape.
    for (const char* name : { "\xed\xa0\x80.cvp", "P\xc0\xad"
                                                  "AM.cvp" })
    {
        raw.paths.push_back (folderPath + name);
        // Both links lead to the good preset "A", so only their names can keep them out of the
        // listing.
        ASSERT_EQ (symlink ("A.cvp", raw.paths.back().c_str()), 0);
    }

    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "A", "B" }));

    // The arrows pass from the last factory preset through the user presets and round.
    const auto factory = manager().getFactoryPresetNames();
    // Begins at the last factory preset so that the next steps cross into the user presets. The
    // unreadable entries must be passed over without stopping there.
    manager().loadPreset (factory[factory.size() - 1]);
    for (const char* expected : { "A", "B", "Brackwell" })
    {
        manager().nextPreset();
        EXPECT_EQ (manager().getCurrentPresetName(), expected);
    }
    manager().previousPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "B");

    const auto before = snapshot (*p);
    for (const auto& [name, reason] : { std::pair ("Pipe", "it is not a regular file"), std::pair ("Zero", "it is not a regular file"),
                                        std::pair ("Loop", "the file is a loop of links"), std::pair ("Garbage", "it is not a preset file") })
    {
        // Asking for such an entry by name still gives the specific reason, even though the
        // listing leaves it out.
        EXPECT_FALSE (manager().loadPreset (name)) << name;
        EXPECT_EQ (manager().getLastError(), "Could not load \"" + juce::String (name) + "\": " + reason + ".");
        EXPECT_EQ (snapshot (*p), before) << name;
    }
#endif
}

TEST_F (Presets, ListingIsKeptUntilTheFolderChanges)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the framework cannot set a folder's modification time on Windows";
#endif
    ASSERT_TRUE (manager().savePreset ("One"));
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("One")); // our own save shows at once

    // Times well in the past, so that the listing can trust them.
    const time_t past = time (nullptr) - 3600;
    // The folder's time is set last, because adding or replacing a file inside changes it. The
    // later steps keep the same order.
    setModificationTime (presetFile ("One"), past);
    setModificationTime (folder, past);
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("One"));

    // A file added behind the manager's back, the folder's time put back: still the old listing.
    ASSERT_TRUE (presetFile ("One").copyFileTo (presetFile ("Two")));
    setModificationTime (presetFile ("Two"), past);
    setModificationTime (folder, past);
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("One"));

    // One second is enough: the listing is read again when the folder's time differs from the one
    // it was built for, and "Two" appears.
    setModificationTime (folder, past + 1);
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "One", "Two" }));

    // A listed file that stops loading is passed over by the arrows.
    manager().loadPreset ("One");
    presetFile ("Two").replaceWithText ("broken");
    // Both times go back to what the last listing saw, so they do not give the change away. "Two"
    // is still listed when the arrow reaches it, fails to load and is skipped for "Brackwell";
    // after that failure it is gone from the listing as well.
    setModificationTime (presetFile ("Two"), past);
    setModificationTime (folder, past + 1);
    manager().nextPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Brackwell");
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ("One"));

    ASSERT_TRUE (manager().deleteUserPreset ("One"));
    EXPECT_TRUE (manager().getUserPresetNames().isEmpty());
}
