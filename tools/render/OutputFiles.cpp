/*
 * Lets an output be written beside its target under a temporary name and moved into place when
 * complete. PartFile builds a name carrying host, process id and a counter; replaceTarget renames
 * it over the target, and the destructor deletes whatever was not moved. removeStaleParts parses
 * the same name to decide which leftovers may go, so the constructor's format and that parser must
 * change together.
 */
#include "tools/render/OutputFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#if ! JUCE_WINDOWS
 #include <csignal>
#endif

#include "tools/render/SystemHeaders.h"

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
    // Access denied still means that the process exists.
    if (process == nullptr)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess (process, &code) && code == STILL_ACTIVE;
    ::CloseHandle (process);
    return running;
#else
    // Signal 0 sends nothing and only tests for the process; EPERM means it exists but belongs to
    // another user.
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

// Keeps names distinct within one process; atomic, so parts may be created on several threads.
std::atomic<int> partCounter { 0 };
} // namespace

juce::String partFileHost()
{
    static const auto host = [] {
        // Dropping punctuation also drops hyphens, which separate the fields that removeStaleParts
        // splits.
        auto name = juce::SystemStats::getComputerName().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substring (0, 32);
        return name.isEmpty() ? juce::String ("host") : name;
    }();
    return host;
}

juce::File resolveOutputTarget (const juce::File& output)
{
    auto f = output;
    // The limit of 40 hops ends a chain of links that leads back to itself.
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
    const auto tail = marker + partFileHost() + "-" + juce::String (currentProcessId()) + "-" + juce::String (++partCounter) + suffix;
    // The tail is kept whole and only the target's name is cut. With the 26-unit tail
    // ".corvane-studio-4321-1.tmp", 228 units remain after the leading dot.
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
    // Copied before the move, so the file already has the old target's permissions when it appears
    // under that name.
    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        ::chmod (file.getFullPathName().toRawUTF8(), info.st_mode & 07777);
#endif
    // On failure released stays false, so the destructor still removes the temporary.
    if (! file.replaceFileIn (target))
        return false;
    released = true;
    return true;
}

juce::String describeOpenFailure (const juce::String& systemMessage)
{
    // Only the message text is at hand, so it is compared with the system's wording for the
    // per-process and the system-wide limit.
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
        // The last marker starts the tail, since the target's own name may contain one too.
        const int at = name.lastIndexOf (marker);
        if (! name.startsWithChar ('.') || at < 1)
            continue;
        // HOST-PID-N: a writer on another machine sharing the folder is judged by age alone.
        const auto fields = juce::StringArray::fromTokens (name.substring (at + (int) std::strlen (marker), name.length() - (int) std::strlen (suffix)), "-", {});
        // At most nine digits, so the process id fits an int.
        if (fields.size() != 3 || fields[0].isEmpty() || ! fields[1].containsOnly ("0123456789") || fields[1].length() > 9
            || fields[1].isEmpty() || fields[2].isEmpty() || ! fields[2].containsOnly ("0123456789"))
            continue;
        const bool here = fields[0] == partFileHost();
        const int pid = fields[1].getIntValue();
        // This process's own parts may still be in use, whatever their age.
        if (here && pid == self)
            continue;
        // A process id reused by another program makes a dead part look live; the age rule removes
        // it later.
        if ((here && ! processRuns (pid)) || f.getLastModificationTime() < dayAgo)
            f.deleteFile();
    }
}
} // namespace corvane
