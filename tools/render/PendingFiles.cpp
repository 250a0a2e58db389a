#include "tools/render/PendingFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace corvane::PendingFiles
{
namespace
{
constexpr int maxSlots = 512;
constexpr size_t maxPath = 4096;

char paths[maxSlots][maxPath];
std::atomic<bool> inUse[maxSlots];

void removePendingAndExit (int sig)
{
    for (int i = 0; i < maxSlots; ++i)
        if (inUse[i].load())
            ::unlink (paths[i]);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}
} // namespace

void installSignalHandlers()
{
#if JUCE_WINDOWS
    for (int sig : { SIGINT, SIGTERM, SIGBREAK })
#else
    for (int sig : { SIGINT, SIGTERM, SIGHUP })
#endif
        std::signal (sig, removePendingAndExit);
}

int add (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto bytes = path.getNumBytesAsUTF8();
    if (bytes + 1 > maxPath)
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        if (inUse[i].load())
            continue;
        std::memcpy (paths[i], path.toRawUTF8(), bytes + 1);
        inUse[i].store (true);
        return i;
    }
    return -1;
}

void remove (int slot)
{
    if (slot >= 0 && slot < maxSlots)
        inUse[slot].store (false);
}
} // namespace corvane::PendingFiles
