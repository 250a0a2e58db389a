/*
 * Reads and writes whole files, with one implementation for POSIX and one for Windows, and turns
 * failures into short phrases. A read checks what it has opened, then collects bytes until the end
 * of the file or until the cap is passed. A write fills a new sibling file first and moves it over
 * the target as the last step that can fail, so an earlier failure never touches the target. No
 * state is kept between calls.
 */
#include "presets/SafeFiles.h"

#include <cerrno>
#include <cstring>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane
{
namespace
{
#if ! JUCE_WINDOWS
// Maps an errno value to a phrase that reads on after a colon or dash, which is why the system's
// own text in the default case is lowercased too.
juce::String reasonFor (int error)
{
    switch (error)
    {
        case ENOSPC:
        // A file size limit is reported like a full disk, since either way the bytes do not fit.
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return "the disk is full";
        case EACCES:
        case EPERM:
        case EROFS:
            return "permission denied";
        case ENOENT:
            return "the file does not exist";
        case ELOOP:
            return "the file is a loop of links";
        case EISDIR:
            return "it is a folder";
        default:
            return juce::String (std::strerror (error)).toLowerCase();
    }
}
#endif

// A hidden sibling without the preset extension, so a leftover never shows up as a preset.
juce::File scratchFileFor (const juce::File& target)
{
    // For "a.txt" this gives ".a.txt-part.tmp", with a number added if that name is taken. It must
    // share the target's folder because a rename cannot cross file systems.
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + "-part", ".tmp", false);
}
} // namespace

#if ! JUCE_WINDOWS
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, juce::String& error)
{
    out.reset();
    error = {};
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        error = "no file given";
        return false;
    }

    // Non-blocking, so opening a FIFO with no writer returns at once instead of waiting.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        error = reasonFor (errno);
        return false;
    }

    struct stat info
    {};
    // The type is asked of the open descriptor rather than the path, so the answer holds for the
    // very file that is read below.
    bool ok = ::fstat (fd, &info) == 0;
    if (! ok)
        error = reasonFor (errno);
    else if (! S_ISREG (info.st_mode))
    {
        ok = false;
        error = S_ISDIR (info.st_mode) ? "it is a folder" : "it is not a regular file";
    }

    if (ok)
    {
        const size_t chunk = 64 * 1024;
        for (;;)
        {
            // One byte past the cap tells a file of exactly maxBytes from a larger one.
            const size_t room = maxBytes + 1 - out.getSize();
            // With maxBytes 100 the first read asks for 101 bytes. A 100-byte file returns 100,
            // then 0, and passes; a 101-byte file returns 101 and fails. Room never drops below 1,
            // as the loop ends once the cap is passed.
            const size_t want = juce::jmin (chunk, room);
            const size_t used = out.getSize();
            out.setSize (used + want, false);
            const auto got = ::read (fd, static_cast<char*> (out.getData()) + used, want);
            // A signal arrived before any data: drop the space just added and read again.
            if (got < 0 && errno == EINTR)
            {
                out.setSize (used);
                continue;
            }
            if (got < 0)
            {
                out.setSize (used);
                ok = false;
                error = reasonFor (errno);
                break;
            }
            // A read may return less than asked, so the block shrinks to what arrived; only a
            // return of 0 means the end.
            out.setSize (used + (size_t) got);
            if (got == 0)
                break;
            if (out.getSize() > maxBytes)
            {
                ok = false;
                error = "the file is too large";
                break;
            }
        }
    }

    ::close (fd);
    if (! ok)
        out.reset();
    return ok;
}

juce::Result writeFileDurably (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return juce::Result::fail ("it is a folder");

    const auto scratch = scratchFileFor (target);
    const auto scratchPath = scratch.getFullPathName();
    // O_EXCL makes the open fail if another process created the same name since it was picked,
    // instead of writing into that file.
    const int fd = ::open (scratchPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // With O_CREAT, a missing path means the folder is absent, not the file.
    if (fd < 0)
        return juce::Result::fail (errno == ENOENT ? juce::String ("the folder does not exist") : reasonFor (errno));

    // The error is passed in as a value because close and unlink may overwrite errno.
    auto fail = [&] (int error) {
        ::close (fd);
        ::unlink (scratchPath.toRawUTF8());
        return juce::Result::fail (reasonFor (error));
    };

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    while (written < size)
    {
        // A short write is not an error: if 6 of 10 bytes go out, the next turn offers the
        // remaining 4.
        const auto n = ::write (fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail (errno);
        // Without this, a write that makes no progress would loop forever.
        if (n == 0)
            return fail (ENOSPC);
        written += (size_t) n;
    }

    struct stat info
    {};
    if (::fstat (fd, &info) != 0)
        return fail (errno);
    if ((size_t) info.st_size != size)
        return fail (ENOSPC);
    // Must come before the rename; otherwise a crash could leave the new name pointing at data
    // that never reached the disk.
    if (::fsync (fd) != 0)
        return fail (errno);
    // Close can report a late write error. The fail helper is not used here, as it would close the
    // descriptor a second time.
    if (::close (fd) != 0)
    {
        const int error = errno;
        ::unlink (scratchPath.toRawUTF8());
        return juce::Result::fail (reasonFor (error));
    }

    // Rename swaps the name in one step, so other programs see either the old file or the new one,
    // never a partial one.
    if (::rename (scratchPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const int error = errno;
        ::unlink (scratchPath.toRawUTF8());
        return juce::Result::fail (reasonFor (error));
    }

    // The rename itself lives in the folder: sync it too, so a crash cannot bring back the old file.
    const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so trouble syncing the folder is not reported as a
    // failure.
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return juce::Result::ok();
}
#else
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out, juce::String& error)
{
    out.reset();
    error = {};
    if (! file.existsAsFile())
    {
        error = file.isDirectory() ? "it is a folder" : "the file does not exist";
        return false;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = in.getStatus().getErrorMessage();
        return false;
    }
    // Asks for one byte more than allowed, so an oversized file shows itself without being read
    // whole.
    in.readIntoMemoryBlock (out, (ssize_t) maxBytes + 1);
    if (out.getSize() > maxBytes)
    {
        out.reset();
        error = "the file is too large";
        return false;
    }
    return true;
}

juce::Result writeFileDurably (const juce::File& target, const void* data, size_t size)
{
    // ReplaceFile would move a folder in the way aside under Wine instead of failing.
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return juce::Result::fail ("it is a folder");

    const auto scratch = scratchFileFor (target);
    {
        // The stream lives only in this inner block, so the file is closed before it is measured
        // and moved.
        juce::FileOutputStream out (scratch);
        if (! out.openedOk())
            return out.getStatus();
        const bool wrote = out.write (data, size);
        // Pushes out buffered bytes now, so that a failure shows in the status checked next.
        out.flush();
        if (! wrote || out.getStatus().failed())
        {
            scratch.deleteFile();
            return juce::Result::fail ("the file could not be written");
        }
    }
    if (scratch.getSize() != (juce::int64) size || ! scratch.replaceFileIn (target))
    {
        scratch.deleteFile();
        return juce::Result::fail ("the file could not be written");
    }
    return juce::Result::ok();
}
#endif
} // namespace corvane
