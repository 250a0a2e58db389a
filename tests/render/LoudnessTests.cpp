// Loudness, loudness range and true peak against signals whose answers are known (EBU Tech
// 3341 and 3342, made from their definitions), the true-peak limiter, corvane-render's
// --loudness end to end, and agreement with an independent meter (ffmpeg's ebur128 filter).

#include "render/RenderFixture.h"

#include "tools/render/LoudnessMeter.h"
#include "tools/render/TruePeak.h"
#include "tools/render/TruePeakLimiter.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace corvane
{
using namespace test;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Segment
{
    double dbfs, seconds;
};

// A 1 kHz sine on both channels through the given levels, as Tech 3341 and 3342 build them.
juce::AudioBuffer<float> toneSequence (const std::vector<Segment>& segments, double fs = 48000.0, double hz = 1000.0)
{
    int total = 0;
    for (const auto& s : segments)
        total += (int) std::lround (s.seconds * fs);
    juce::AudioBuffer<float> b (2, total);
    int n = 0;
    for (const auto& s : segments)
    {
        const auto amplitude = std::pow (10.0, s.dbfs / 20.0);
        for (int end = n + (int) std::lround (s.seconds * fs); n < end; ++n)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, n, (float) (amplitude * std::sin (2.0 * pi * hz * n / fs)));
    }
    return b;
}

struct Reading
{
    double lufs, range, truePeakDb, samplePeakDb;
};

Reading measure (const juce::AudioBuffer<float>& b, double fs)
{
    LoudnessMeter m;
    m.prepare (b.getNumChannels(), fs, 4096, true, true);
    for (int pos = 0; pos < b.getNumSamples(); pos += 4096)
    {
        const float* rows[2] = { b.getReadPointer (0, pos), b.getReadPointer (b.getNumChannels() - 1, pos) };
        m.add (rows, juce::jmin (4096, b.getNumSamples() - pos));
    }
    m.finish();
    return { m.getIntegratedLufs(), m.getLoudnessRange(), m.getTruePeakDb(), (double) m.getPeakDb() };
}

// A sine of the given frequency and phase whose true (continuous) peak is at dbfs, faded in
// and out over 10 ms: a sudden start would ring above the peak in any band-limited reading.
juce::AudioBuffer<float> sine (double fs, double hz, double phaseDegrees, double dbfs, double seconds, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, (int) (fs * seconds));
    const auto a = std::pow (10.0, dbfs / 20.0);
    const int fade = (int) (0.01 * fs), length = b.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
        {
            const auto edge = juce::jmin (1.0, (double) juce::jmin (n, length - 1 - n) / fade);
            const auto envelope = 0.5 - 0.5 * std::cos (pi * edge);
            b.setSample (ch, n, (float) (envelope * a * std::sin (2.0 * pi * hz * n / fs + phaseDegrees * pi / 180.0)));
        }
    return b;
}

struct Command
{
    int status = -1;
    std::string output;
};

Command runCommand (const juce::String& command)
{
    Command c;
    if (auto* p = ::popen ((command + " 2>&1").toRawUTF8(), "r"))
    {
        char line[4096];
        while (std::fgets (line, sizeof (line), p) != nullptr)
            c.output += line;
        const int status = ::pclose (p);
        c.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return c;
}

// A number after `label` in the text's last line that has it ("I: -16.0 LUFS").
double numberAfter (const std::string& text, const std::string& pattern)
{
    std::smatch m;
    double value = std::nan ("");
    for (auto it = text.cbegin(); std::regex_search (it, text.cend(), m, std::regex (pattern + R"(\s*(-?[0-9.]+|-inf))")); it = m.suffix().first)
        value = m[1] == "-inf" ? -INFINITY : std::stod (m[1]);
    return value;
}

struct Independent
{
    double lufs, range, truePeakDb;
};

// ffmpeg's meter: its ebur128 filter with true peak, read from the last frame's metadata
// (three decimals, where its printed summary has one).
Independent ffmpegMeasure (const juce::File& file)
{
    const auto r = runCommand ("ffmpeg -hide_banner -nostats -i '" + file.getFullPathName()
                               + "' -af ebur128=peak=true:metadata=1,ametadata=print:file=- -f null -");
    EXPECT_EQ (r.status, 0) << "ffmpeg missing? scripts/setup.sh installs it\n" << r.output;
    const auto peak = numberAfter (r.output, R"(lavfi\.r128\.true_peak=)");
    return { numberAfter (r.output, R"(lavfi\.r128\.I=)"), numberAfter (r.output, R"(lavfi\.r128\.LRA=)"), 20.0 * std::log10 (peak) };
}
} // namespace

TEST (LoudnessConformance, Tech3341LoudnessAndTech3342RangeOfToneSequences)
{
    ASSERT_TRUE (LoudnessMeter::isAvailable());
    struct Case
    {
        const char* name;
        std::vector<Segment> tone;
        double lufs, range; // NaN: not part of the case
    };
    const double none = std::nan ("");
    const Case cases[] = {
        { "3341-1: -23 dBFS", { { -23, 20 } }, -23.0, none },
        { "3341-2: -33 dBFS", { { -33, 20 } }, -33.0, none },
        { "3341-3: relative gate", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, none },
        { "3341-4: both gates", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, none },
        { "3341-5: level steps", { { -26, 20.1 }, { -20, 20 }, { -26, 20.1 } }, -23.0, none },
        { "3342-1", { { -20, 20 }, { -30, 20 } }, none, 10.0 },
        { "3342-2", { { -20, 20 }, { -15, 20 } }, none, 5.0 },
        { "3342-3", { { -40, 20 }, { -20, 20 } }, none, 20.0 },
        { "3342-4", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, none, 15.0 },
    };
    for (const auto& c : cases)
    {
        const auto r = measure (toneSequence (c.tone), 48000.0);
        if (! std::isnan (c.lufs))
        {
            EXPECT_NEAR (r.lufs, c.lufs, 0.1) << c.name;
        }
        if (! std::isnan (c.range))
        {
            EXPECT_NEAR (r.range, c.range, 1.0) << c.name;
        }
    }
    // The same tone at 44.1 kHz: the weighting follows the rate.
    EXPECT_NEAR (measure (toneSequence ({ { -23, 20 } }, 44100.0), 44100.0).lufs, -23.0, 0.1);
}

TEST (LoudnessConformance, TruePeakReadsBetweenTheSamples)
{
    // Tech 3341 cases 15 to 18: a -6 dBFS sine that the samples meet at its peak or miss by a
    // phase offset; the true peak must read -6.0 (+0.2 / -0.4) dB whatever the samples say.
    struct Case
    {
        double divisor, phase, samplePeakDb;
    };
    for (const auto& c : { Case { 4, 0, -6.0 }, Case { 4, 45, -9.01 }, Case { 6, 60, -7.25 }, Case { 8, 67.5, -6.69 } })
    {
        for (double fs : { 48000.0, 44100.0 })
        {
            const auto r = measure (sine (fs, fs / c.divisor, c.phase, -6.0, 1.0), fs);
            const auto name = "fs/" + std::to_string ((int) c.divisor) + " at " + std::to_string (c.phase) + " deg, " + std::to_string ((int) fs);
            EXPECT_NEAR (r.samplePeakDb, c.samplePeakDb, 0.02) << name;
            EXPECT_LE (r.truePeakDb, -6.0 + 0.2) << name;
            EXPECT_GE (r.truePeakDb, -6.0 - 0.4) << name;
            if (c.phase > 0)
            {
                EXPECT_GT (r.truePeakDb, r.samplePeakDb + 0.5) << name;
            }
        }
    }

    // Over the whole band the reading never overshoots the continuous peak by more than a trace.
    for (double hz = 100.0; hz < 20000.0; hz *= 1.37)
    {
        const auto r = measure (sine (48000.0, hz, 17.0, -3.0, 0.2, 1), 48000.0);
        EXPECT_LE (r.truePeakDb, -3.0 + 0.05) << hz << " Hz";
        EXPECT_GE (r.truePeakDb, -3.0 - 0.4) << hz << " Hz";
    }
}

namespace
{
// Runs a signal through the limiter and returns the output aligned with the input.
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& in, double fs, float ceilingDb, float* smallestGain = nullptr)
{
    TruePeakLimiter limiter;
    limiter.prepare (in.getNumChannels(), fs, juce::Decibels::decibelsToGain (ceilingDb));
    const int latency = limiter.getLatency();
    juce::AudioBuffer<float> work (in.getNumChannels(), in.getNumSamples() + latency);
    work.clear();
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        work.copyFrom (ch, 0, in, ch, 0, in.getNumSamples());
    for (int pos = 0; pos < work.getNumSamples(); pos += 300) // blocks of an odd size
    {
        float* rows[2] = { work.getWritePointer (0, pos), work.getWritePointer (work.getNumChannels() - 1, pos) };
        limiter.process (rows, juce::jmin (300, work.getNumSamples() - pos));
    }
    if (smallestGain != nullptr)
        *smallestGain = limiter.getSmallestGain();
    juce::AudioBuffer<float> out (in.getNumChannels(), in.getNumSamples());
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, work, ch, latency, in.getNumSamples());
    return out;
}
} // namespace

TEST (TruePeakLimiter, HoldsTheCeilingAndLeavesEverythingElseUntouched)
{
    const double fs = 48000.0;
    // Quiet speech with one loud second (from 1 s to 2 s), and signals that are hard to hold:
    // inter-sample peaks, a square wave, lone clicks.
    auto speech = VoiceSynth::generate (fs, 5.0, 2);
    speech.applyGain (0.2f);
    speech.applyGain (48000, 48000, 20.0f);
    auto clicks = sine (fs, 50.0, 0, -40.0, 1.0);
    for (int n = 1000; n < clicks.getNumSamples(); n += 4567)
        clicks.setSample (n % 2, n, 1.9f);
    auto square = sine (fs, 441.0, 0, 0.0, 1.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < square.getNumSamples(); ++n)
            square.setSample (ch, n, square.getSample (ch, n) >= 0.0f ? 1.5f : -1.5f);
    const auto interSample = sine (fs, fs / 4, 45, 6.0, 0.5); // +6 dBTP, samples at +3 dBFS

    const std::pair<const char*, const juce::AudioBuffer<float>*> signals[] = {
        { "speech", &speech }, { "clicks", &clicks }, { "square", &square }, { "fs/4 at 45 deg", &interSample }
    };
    for (const auto& [name, in] : signals)
        for (float ceilingDb : { -1.0f, -6.0f })
            EXPECT_LE (measure (limit (*in, fs, ceilingDb), fs).truePeakDb, ceilingDb + 0.01) << name << " at " << ceilingDb;

    // Before the loud second's look-ahead and after its hold and release every sample passes
    // bit for bit.
    const auto out = limit (speech, fs, -1.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int n = 0; n < 48000 - 300; ++n)
            ASSERT_EQ (out.getSample (ch, n), speech.getSample (ch, n)) << n;
        for (int n = 96000 + (int) (1.5 * fs); n < speech.getNumSamples(); ++n)
            ASSERT_EQ (out.getSample (ch, n), speech.getSample (ch, n)) << n;
    }
}

TEST (TruePeakLimiter, GainMovesSmoothlyAndDoesNotFollowTheVoice)
{
    // The second channel is a small constant, far below the ceiling: out/in there is the gain
    // that both channels share, at every sample.
    const double fs = 48000.0;
    auto voice = VoiceSynth::generate (fs, 4.0, 1);
    juce::AudioBuffer<float> in (2, voice.getNumSamples());
    in.copyFrom (0, 0, voice, 0, 0, voice.getNumSamples());
    in.applyGain (0, 0, in.getNumSamples(), 4.0f); // +12 dB: most pitch periods of every vowel pass the ceiling
    const float probe = 1.0e-3f;
    juce::FloatVectorOperations::fill (in.getWritePointer (1), probe, in.getNumSamples());

    float smallest = 1.0f;
    const auto out = limit (in, fs, -1.0f, &smallest);
    EXPECT_LT (smallest, 0.5f);
    EXPECT_LE (measure (out, fs).truePeakDb, -1.0 + 0.01);

    double previousDb = 0.0, largestStep = 0.0;
    int attacks = 0;
    bool falling = false;
    for (int n = 0; n < in.getNumSamples(); ++n)
    {
        const auto db = 20.0 * std::log10 ((double) out.getSample (1, n) / probe);
        ASSERT_LE (db, 1.0e-4) << n;
        largestStep = std::max (largestStep, std::abs (db - previousDb));
        const bool nowFalling = db < previousDb - 1.0e-3;
        attacks += nowFalling && ! falling ? 1 : 0;
        falling = nowFalling || (falling && db <= previousDb);
        previousDb = db;
    }
    // Ramps, not steps; and the gain does not dip once a pitch period (100 to 300 times a
    // second), which a limiter without a hold would: that is audible as distortion.
    EXPECT_LT (largestStep, 0.1);
    EXPECT_LT (attacks / 4.0, 20.0) << attacks;
}

class LoudnessRenderTest : public RenderTest
{
protected:
    // The written file's figures by the renderer's own meter, read back from the file.
    Reading readBackAndMeasure (const juce::File& f)
    {
        const auto a = readBack (f);
        return measure (a.buffer, a.sampleRate);
    }
};

TEST_F (LoudnessRenderTest, BringsEachFileToTheTargetUnderTheCeiling)
{
    // A quiet voice (gain up, no limiting needed), a loud one (gain down) and a quiet tone with
    // clicks that the gain pushes past the ceiling (the limiter works on the clicks alone).
    auto quiet = VoiceSynth::generate (48000.0, 3.0, 2);
    quiet.applyGain (0.3f);
    auto peaky = sine (44100.0, 220.0, 0.0, -26.0, 3.0, 1);
    for (int n = 5000; n < peaky.getNumSamples(); n += 40000)
        peaky.setSample (0, n, 0.5f);
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("quiet.wav"), quiet, 48000.0, 24, error));
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("peaky.wav"), peaky, 44100.0, 16, error));
    voice ("loud.wav", 2, 48000.0, 24, 3.0);

    struct Case
    {
        const char* target;
        const char* ceiling; // nullptr: the default
        const char* bits;
        double truePeakDb;
    };
    for (const auto& c : { Case { "-16", nullptr, "16", -1.0 }, Case { "-23", "-2", "24", -2.0 }, Case { "-14", "-1.5", "32f", -1.5 } })
    {
        juce::StringArray args { path ("quiet.wav"), path ("loud.wav"), path ("peaky.wav"), "--out-dir", path ("out"), "--preset", "Init",
                                 "--loudness", c.target, "--bits", c.bits, "--tail", "0" };
        if (c.ceiling != nullptr)
            args.addArray ({ "--true-peak", c.ceiling });
        const auto r = runRenderer (args);
        ASSERT_EQ (r.exitCode, 0) << r.output();
        EXPECT_TRUE (r.err.isEmpty()) << r.err;

        const auto target = juce::String (c.target).getDoubleValue();
        for (const auto* name : { "quiet.wav", "loud.wav", "peaky.wav" })
        {
            const auto m = readBackAndMeasure (dir.getChildFile ("out").getChildFile (name));
            const auto section = r.out.fromFirstOccurrenceOf (juce::String (name) + " -> ", false, false).upToFirstOccurrenceOf ("rendered in", false, false);
            EXPECT_LE (m.truePeakDb, c.truePeakDb) << name << " " << c.target;
            if (juce::String (name) == "peaky.wav")
            {
                // The limiter takes a little loudness with the clicks, no more.
                EXPECT_LE (m.lufs, target + 0.05) << c.target;
                EXPECT_GE (m.lufs, target - 0.5) << c.target;
                EXPECT_TRUE (section.contains (" dB at most")) << section;
            }
            else
            {
                EXPECT_NEAR (m.lufs, target, 0.1) << name << " " << c.target;
                EXPECT_TRUE (section.contains ("limiter idle")) << section;
                EXPECT_TRUE (section.contains ("written  loudness " + juce::String (target, 1) + " LUFS, range ")) << section;
            }
        }
    }
}

TEST_F (LoudnessRenderTest, RefusesWhatItCannotDoAndSaysWhy)
{
    const auto v = voice ("voice.wav", 1, 48000.0, 24, 1.0).getFullPathName();
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    juce::String error;
    ASSERT_TRUE (writeAudioFile (dir.getChildFile ("silence.wav"), silence, 48000.0, 16, error));

    struct Case
    {
        juce::StringArray args;
        int exit;
        const char* message;
    };
    const Case cases[] = {
        { { v, "-o", path ("a.wav"), "--loudness", "-16", "--peak-limit", "-1" }, 2, "use either --loudness" },
        { { v, "-o", path ("a.wav"), "--true-peak", "-1" }, 2, "--true-peak is the ceiling of --loudness" },
        { { v, "-o", path ("a.wav"), "--loudness", "6" }, 2, "--loudness: expected LUFS from -70 to 0" },
        { { v, "-o", path ("a.wav"), "--loudness", "-16", "--true-peak", "1" }, 2, "--true-peak: expected dBTP from -30 to 0" },
        // Silence, and a voice 30 dB too quiet for the target: written at their own level.
        { { path ("silence.wav"), "-o", path ("s.wav"), "--loudness", "-16" }, 0, "would take more than +20 dB (silence or noise?)" },
        { { v, "-o", path ("q.wav"), "--loudness", "-16", "--preset", "Init", "--set", "output=-24", "--tail", "0" }, 0, "would take more than +20 dB" },
    };
    for (const auto& c : cases)
    {
        const auto r = runRenderer (c.args);
        EXPECT_EQ (r.exitCode, c.exit) << c.args.joinIntoString (" ") << "\n" << r.output();
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
    }
    EXPECT_TRUE (dir.getChildFile ("s.wav").existsAsFile());
    EXPECT_FALSE (dir.getChildFile ("a.wav").exists());
}

TEST_F (LoudnessRenderTest, AgreesWithFfmpegOnSpeech)
{
    // The generated phrase and, from Debian's speech synthesiser, spoken words (22.05 kHz).
    voice ("phrase.wav", 2, 48000.0, 24, 6.0);
    const auto spoken = runCommand ("espeak-ng -w '" + path ("spoken.wav") + "' 'Welcome back to the show. Today: peaks, plosives and loudness.'");
    ASSERT_EQ (spoken.status, 0) << "espeak-ng missing? scripts/setup.sh installs it\n" << spoken.output;

    for (const auto* target : { "-16", "-9" }) // -9: the limiter holds the peaks
    {
        const auto r = runRenderer ({ path ("phrase.wav"), path ("spoken.wav"), "--out-dir", path ("out"), "--preset", "Brackwell",
                                      "--loudness", target, "--bits", "16" });
        ASSERT_EQ (r.exitCode, 0) << r.output();
        for (const auto* name : { "phrase.wav", "spoken.wav" })
        {
            const auto file = dir.getChildFile ("out").getChildFile (name);
            const auto ours = readBackAndMeasure (file);
            const auto theirs = ffmpegMeasure (file);
            EXPECT_NEAR (ours.lufs, theirs.lufs, 0.1) << name << " " << target;
            EXPECT_NEAR (ours.truePeakDb, theirs.truePeakDb, 0.2) << name << " " << target;

            // The summary gives the same figures.
            const auto section = r.out.fromFirstOccurrenceOf (juce::String (name) + " -> ", false, false).upToFirstOccurrenceOf ("rendered in", false, false);
            EXPECT_TRUE (section.contains ("written  loudness " + juce::String (ours.lufs, 1) + " LUFS")) << section;
            EXPECT_TRUE (section.contains ("true peak " + juce::String (ours.truePeakDb, 1) + " dBTP")) << section;
        }
    }
}
} // namespace corvane
