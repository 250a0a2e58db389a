// An audio input file, as arbitrary bytes: opened, checked and read to its end.
#include "fuzz/AudioInputCheck.h"
#define CORVANE_FUZZ_CHECK corvane::fuzz::checkAudioInput
#include "fuzz/FuzzHarness.h"
