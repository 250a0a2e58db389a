#include "tools/render/OutputFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <csignal>
 #include <unistd.h>
#endif

namespace corvane
{
namespace
{
constexpr const char* marker = ".corvane-";
constexpr const char* suffix = ".tmp";
constexpr int nameLimit = 255; // bytes on Linux, UTF-16 units on Windows

int currentProcessId()
{
#if JUCE_WINDOWS
    return (int) ::GetCurrentProcessId();
#else
    return (int) ::getpid();
#endif
}

bool processRuns (int pid)
{
#if JUCE_WINDOWS
    auto* process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) pid);
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess (process, &code) && code == STILL_ACTIVE;
    ::CloseHandle (process);
    return running;
#else
    return ::kill ((pid_t) pid, 0) == 0 || errno == EPERM;
#endif
}

int nameLength (const juce::String& s)
{
#if JUCE_WINDOWS
    return (int) juce::CharPointer_UTF16::getBytesRequiredFor (s.getCharPointer()) / 2;
#else
    return (int) s.getNumBytesAsUTF8();
#endif
}

// The longest start of name, in whole characters, that takes at most limit units.
juce::String shortened (const juce::String& name, int limit)
{
    auto s = name;
    while (s.isNotEmpty() && nameLength (s) > limit)
        s = s.dropLastCharacters (1);
    return s;
}

std::atomic<int> partCounter { 0 };
} // namespace

juce::File resolveOutputTarget (const juce::File& output)
{
    auto f = output;
    for (int depth = 0; depth < 40 && f.isSymbolicLink(); ++depth)
    {
        const auto next = f.getLinkedTarget();
        if (next == f)
            break;
        f = next;
    }
    return f;
}

PartFile::PartFile (const juce::File& t) : target (t)
{
    const auto tail = marker + juce::String (currentProcessId()) + "-" + juce::String (++partCounter) + suffix;
    const auto room = nameLimit - 1 - nameLength (tail);
    file = target.getParentDirectory().getChildFile ("." + shortened (target.getFileName(), room) + tail);
}

PartFile::~PartFile()
{
    if (! released)
        file.deleteFile();
}

bool PartFile::replaceTarget()
{
#if ! JUCE_WINDOWS
    struct stat info
    {};
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        ::chmod (file.getFullPathName().toRawUTF8(), info.st_mode & 07777);
#endif
    if (! file.replaceFileIn (target))
        return false;
    released = true;
    return true;
}

juce::String describeOpenFailure (const juce::String& systemMessage)
{
    if (systemMessage == std::strerror (EMFILE) || systemMessage == std::strerror (ENFILE))
        return "ran out of file handles: " + systemMessage + "; lower --jobs or raise the limit (ulimit -n)";
    return systemMessage;
}

void removeStaleParts (const juce::File& folder)
{
    const auto dayAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (1);
    const auto self = currentProcessId();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*" + juce::String (suffix), juce::File::findFiles))
    {
        const auto& f = entry.getFile();
        const auto name = f.getFileName();
        const int at = name.lastIndexOf (marker);
        if (! name.startsWithChar ('.') || at < 1)
            continue;
        const auto numbers = name.substring (at + (int) std::strlen (marker), name.length() - (int) std::strlen (suffix));
        const auto pidText = numbers.upToFirstOccurrenceOf ("-", false, false);
        const auto countText = numbers.fromFirstOccurrenceOf ("-", false, false);
        if (pidText.isEmpty() || countText.isEmpty() || ! pidText.containsOnly ("0123456789") || ! countText.containsOnly ("0123456789")
            || pidText.length() > 9)
            continue;
        const int pid = pidText.getIntValue();
        if (pid == self)
            continue;
        if (! processRuns (pid) || f.getLastModificationTime() < dayAgo)
            f.deleteFile();
    }
}
} // namespace corvane
