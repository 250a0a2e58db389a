// The host state block, as arbitrary bytes.
#define CORVANE_FUZZ_CHECK corvane::fuzz::checkStateBytes
#include "fuzz/FuzzHarness.h"
