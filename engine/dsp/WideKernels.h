#pragma once

// Kernels built twice: for SSE2, which every x86-64 CPU has, and for CPUs with AVX2, chosen at
// run time. The wider build uses the same intrinsics, so the arithmetic is the same operation
// for operation and the output the same to the bit (no fused multiply-adds: AVX2 alone does not
// enable them); its three-operand instructions save the register copies of SSE2's two-operand
// forms. A function marked CORVANE_WIDE_BUILD is compiled for AVX2 with everything it calls in
// its own file inlined into it, so it must only be called when wideKernels() says so.
#if (defined(__SSE2__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) \
    && (defined(__x86_64__) || defined(__i386__))
 #define CORVANE_HAS_WIDE_BUILD 1
 #define CORVANE_WIDE_BUILD __attribute__ ((target ("avx2"), flatten))
#else
 #define CORVANE_HAS_WIDE_BUILD 0
 #define CORVANE_WIDE_BUILD
#endif

namespace corvane
{
// The CPU has AVX2, and the wider builds are not turned off.
bool wideKernels() noexcept;
bool wideKernelsAvailable() noexcept;
// For tests: run the SSE2 builds even where the CPU has AVX2.
void allowWideKernels (bool allowed) noexcept;
} // namespace corvane
