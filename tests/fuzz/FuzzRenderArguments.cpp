// corvane-render's option parsing, one argument per input line.
#include "fuzz/RenderArgumentsCheck.h"
#define CORVANE_FUZZ_CHECK corvane::fuzz::checkRenderArguments
#include "fuzz/FuzzHarness.h"
