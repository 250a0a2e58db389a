// The test binary links the shared library only; the renderer's option parser, which the
// corpus replay checks, depends on nothing else, so it is compiled in here.
#include "tools/render/RenderOptions.cpp"
