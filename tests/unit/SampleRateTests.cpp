#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "plugin/CorvaneProcessor.h"

using namespace corvane;

// Every module and rack effect on at the ends of the supported rate range: fixed design
// frequencies (crossovers, shelves, centre frequencies) must stay below Nyquist.
TEST (SampleRates, EverythingOnStaysFiniteFromEightToThreeHundredEightyFourKilohertz)
{
    const char* everythingOn = "comp=70,deess=100,drive=80,tone=80,chorus=60,shortVerb=60,revReturn=6,dlyReturn=6,"
                               "lowCut=300,highCut=2000,body=6,mud=-6,presence=6,air=6,eqConsole=1,"
                               "fxFlangerOn=1,fxChorusOn=1,fxPhaserOn=1,fxPhaserFreq=5000,fxTremOn=1,fxWidenOn=1,"
                               "fxWidenMonoLow=500,fxWidenHaas=30,fxDoublerOn=1,fxDoublerTone=20000,fxCrushOn=1";
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        for (const char* preset : { "Brackwell", "" })
        {
            CorvaneProcessor p;
            if (*preset == 0)
                CorvaneProcessor::applyParameterText (p.getValueTreeState(), everythingOn);
            p.prepareToPlay (rate, 256);
            juce::AudioBuffer<float> b (2, 256);
            juce::MidiBuffer midi;
            bool finite = true;
            const int blocks = (int) (rate * 2.0 / 256);
            for (int k = 0; k < blocks && finite; ++k)
            {
                test::fillNoise (b, k % 40 < 30 ? 0.8f : 0.0f, k);
                p.processBlock (b, midi);
                finite = test::allFinite (b);
            }
            EXPECT_TRUE (finite) << rate << " Hz, " << (*preset ? preset : "everything on");
        }
    }
}
