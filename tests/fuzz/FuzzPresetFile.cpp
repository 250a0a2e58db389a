// A preset file's text, as arbitrary bytes.
#define CORVANE_FUZZ_CHECK corvane::fuzz::checkPresetFileText
#include "fuzz/FuzzHarness.h"
