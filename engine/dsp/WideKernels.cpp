/*
 * Decides whether the AVX2 kernels run: a CPU check made once at static initialisation, combined
 * with a process-wide switch that can only turn them off.
 */
#include "engine/dsp/WideKernels.h"

namespace corvane
{
namespace
{
#if CORVANE_HAS_WIDE_BUILD
const bool cpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
const bool cpuHasAvx2 = false;
#endif
bool allowed = true;
} // namespace

bool wideKernels() noexcept
{
    return cpuHasAvx2 && allowed;
}

bool wideKernelsAvailable() noexcept
{
    return cpuHasAvx2;
}

void allowWideKernels (bool isAllowed) noexcept
{
    allowed = isAllowed;
}
} // namespace corvane
