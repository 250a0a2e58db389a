#include "tools/render/PendingFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>
#if JUCE_WINDOWS
 #include <cwchar>
 #include <io.h>
 #include <windows.h>
#else
 #include <pthread.h>
 #include <signal.h>
 #include <unistd.h>
#endif

namespace corvane::PendingFiles
{
namespace
{
constexpr int maxSlots = 512;
constexpr size_t maxPath = 4096;

// The paths as the platform's file calls take them: UTF-16 on Windows, whose narrow calls
// read the ANSI code page and would miss a file with a name outside it.
#if JUCE_WINDOWS
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
PathChar paths[maxSlots][maxPath];
std::atomic<bool> inUse[maxSlots];

std::atomic<bool> stopping { false };

void removePendingAndExit (int sig)
{
#if JUCE_WINDOWS
    stopping.store (true);
    ::Sleep (3000); // the main thread closes and removes its files and exits meanwhile
#endif
    for (int i = 0; i < maxSlots; ++i)
        if (inUse[i].load())
#if JUCE_WINDOWS
            ::_wunlink (paths[i]);
#else
            ::unlink (paths[i]);
#endif
    std::signal (sig, SIG_DFL);
#if ! JUCE_WINDOWS
    // Blocked while this handler runs: unblocked, the default action ends the process at once.
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, sig);
    ::pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
#endif
    std::raise (sig);
}
} // namespace

void installSignalHandlers()
{
#if JUCE_WINDOWS
    for (int sig : { SIGINT, SIGTERM, SIGBREAK })
        std::signal (sig, removePendingAndExit);
#else
    // A closed pipe on standard output is reported as a write error, not an ending.
    std::signal (SIGPIPE, SIG_IGN);

    // Every signal whose default action ends the process; one ignored from the start (nohup, a
    // test that wants failed writes instead of SIGXFSZ) stays ignored.
    std::vector<int> ending { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                              SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS };
 #ifdef SIGSTKFLT
    ending.push_back (SIGSTKFLT);
 #endif
 #ifdef SIGPWR
    ending.push_back (SIGPWR);
 #endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        ending.push_back (sig);

    struct sigaction action
    {};
    action.sa_handler = removePendingAndExit;
    sigfillset (&action.sa_mask); // one clean-up at a time
    for (int sig : ending)
    {
        struct sigaction previous
        {};
        if (::sigaction (sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction (sig, &action, nullptr);
    }
#endif
}

bool stopRequested() noexcept
{
    return stopping.load (std::memory_order_relaxed);
}

int add (const juce::File& file)
{
    const auto path = file.getFullPathName();
#if JUCE_WINDOWS
    const auto* text = path.toWideCharPointer();
    const size_t units = std::wcslen (text);
#else
    const auto* text = path.toRawUTF8();
    const size_t units = path.getNumBytesAsUTF8();
#endif
    if (units + 1 > maxPath)
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        if (inUse[i].load())
            continue;
        std::memcpy (paths[i], text, (units + 1) * sizeof (PathChar));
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
