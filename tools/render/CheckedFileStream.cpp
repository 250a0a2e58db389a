/*
 * Writes a file through one 64 KiB buffer and remembers the first error. The buffer covers one
 * contiguous range: its bytes belong at bufferStart, and position equals bufferStart + buffered. A
 * seek flushes first, and a flush raises end, the size the file should have. close flushes,
 * compares the real size with end, syncs and reports; the destructor closes the descriptor without
 * flushing, so close has to be called for the last bytes to arrive.
 */
#include "tools/render/CheckedFileStream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace corvane
{
namespace
{
constexpr size_t bufferSize = 1 << 16;

juce::String errnoText() { return std::strerror (errno); }

#if JUCE_WINDOWS
// The C runtime's descriptors, in binary mode and with the path in UTF-16.
int openForWriting (const juce::File& f)
{
    return ::_wopen (f.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
}

// The position is set before the write because the runtime has no pwrite. _write returns an int,
// hence the cap at INT_MAX; flushBuffer loops over what remains.
long long writeAt (int fd, const char* data, size_t size, juce::int64 at)
{
    if (::_lseeki64 (fd, at, SEEK_SET) < 0)
        return -1;
    return ::_write (fd, data, (unsigned int) juce::jmin (size, (size_t) INT_MAX));
}

juce::int64 sizeOf (int fd)
{
    struct _stati64 info
    {};
    return ::_fstati64 (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

int syncToDisk (int fd) { return ::_commit (fd); }
int closeFile (int fd) { return ::_close (fd); }
#else
int openForWriting (const juce::File& f)
{
    return ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long long writeAt (int fd, const char* data, size_t size, juce::int64 at) { return ::pwrite (fd, data, size, (off_t) at); }

juce::int64 sizeOf (int fd)
{
    struct stat info
    {};
    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
}

int syncToDisk (int fd) { return ::fsync (fd); }
int closeFile (int fd) { return ::close (fd); }
#endif
} // namespace

// Holds a reference, not the file: an audio writer may delete it while the CheckedFileStream lives
// on with its status. The CheckedFileStream must outlive it.
class CheckedFileStream::Forwarder : public juce::OutputStream
{
public:
    explicit Forwarder (CheckedFileStream& s) : target (s) {}

    void flush() override { target.flushBuffer(); }
    bool setPosition (juce::int64 p) override { return target.setPosition (p); }
    juce::int64 getPosition() override { return target.position; }
    bool write (const void* data, size_t size) override { return target.write (data, size); }

private:
    CheckedFileStream& target;
};

CheckedFileStream::CheckedFileStream (const juce::File& f) : file (f)
{
    fd = openForWriting (file);
    if (fd < 0)
        status = juce::Result::fail (errnoText());
    else
        buffer.malloc (bufferSize);
}

CheckedFileStream::~CheckedFileStream()
{
    if (fd >= 0)
        closeFile (fd);
}

std::unique_ptr<juce::OutputStream> CheckedFileStream::createWriterStream()
{
    return std::make_unique<Forwarder> (*this);
}

void CheckedFileStream::fail (const juce::String& message)
{
    // The first failure is kept, and from then on write and flushBuffer refuse to go on.
    if (status.wasOk())
        status = juce::Result::fail (message);
}

bool CheckedFileStream::flushBuffer()
{
    if (fd < 0 || ! status.wasOk())
        return false;

    // A short write is retried: the retry either finishes or reports why the disk refused.
    size_t done = 0;
    while (done < buffered)
    {
        const auto n = writeAt (fd, buffer.get() + done, buffered - done, bufferStart + (juce::int64) done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; otherwise the loop could spin without progress.
        if (n <= 0)
        {
            fail (n < 0 ? errnoText() : juce::String ("the disk took no more data"));
            return false;
        }
        done += (size_t) n;
    }
    // Rewriting a header at the start of a longer file leaves end at its high-water mark.
    end = juce::jmax (end, bufferStart + (juce::int64) buffered);
    buffered = 0;
    bufferStart = position;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t size)
{
    if (fd < 0 || ! status.wasOk())
        return false;

    const auto* bytes = static_cast<const char*> (data);
    // Starting with an empty buffer, 100000 bytes fill it with 65536, flush on the next turn and
    // leave 34464 buffered.
    while (size > 0)
    {
        if (buffered == bufferSize && ! flushBuffer())
            return false;
        const auto n = juce::jmin (size, bufferSize - buffered);
        std::memcpy (buffer.get() + buffered, bytes, n);
        buffered += n;
        position += (juce::int64) n;
        bytes += n;
        size -= n;
    }
    return true;
}

bool CheckedFileStream::setPosition (juce::int64 p)
{
    // Buffered bytes belong at the old position, so they must be written before bufferStart moves.
    if (p < 0 || ! flushBuffer())
        return false;
    position = bufferStart = p;
    return true;
}

juce::Result CheckedFileStream::close()
{
    if (fd < 0)
        return status;

    flushBuffer();
    const auto size = sizeOf (fd);
    // sizeOf gives -1 when it fails, which differs from end and is shown as 0 bytes.
    if (status.wasOk() && size != end)
        fail ("the file holds " + juce::String (juce::jmax ((juce::int64) 0, size)) + " of " + juce::String (end) + " bytes");
    if (status.wasOk() && syncToDisk (fd) != 0)
        fail (errnoText());
    // Runs even after an earlier failure, so the descriptor is released; fd = -1 then makes a
    // second close return the same status.
    if (closeFile (fd) != 0)
        fail (errnoText());
    fd = -1;
    return status;
}
} // namespace corvane
