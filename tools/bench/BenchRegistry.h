#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::bench
{
// Benchmark names, shared by the registration and the summary.
namespace names
{
std::string processor (const std::string& setting, double sampleRate, int numChannels, int blockSize);
std::string stage (const std::string& stage);
inline const std::string frameOnly = "stage/frame only";
inline const std::string everything = "everything on";
} // namespace names

// The repetition statistic the table uses: other load on the machine only ever adds time,
// so the fastest repetition is the closest to the code's own cost.
inline double fastest (const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end());
}

// Each stage of the chain can be looked up by index for the summary.
int numStages();
std::string stageName (int index);

void registerProcessorBenchmarks();
void registerEditorBenchmarks();
// Frees what the editor benchmarks keep, while the framework is still up.
void releaseEditorBenchmarks();

struct MemoryFigures
{
    std::int64_t firstInstance48k = 0; // includes what the process sets up once
    std::int64_t instance48k = 0;      // a further instance: what each instance adds
    std::int64_t instance192k = 0;
    std::int64_t heapCheck48k = 0; // the C library's count for the same instance
    std::int64_t allocations48k = 0;
    long renderPeakKb = -1;     // corvane-render on the demo
    long renderBaselineKb = -1; // corvane-render --version
};

MemoryFigures measureMemory();
} // namespace corvane::bench
