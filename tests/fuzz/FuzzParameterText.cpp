// The CORVANE_SET text, as arbitrary bytes.
#define CORVANE_FUZZ_CHECK corvane::fuzz::checkParameterText
#include "fuzz/FuzzHarness.h"
