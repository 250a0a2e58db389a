#include "tools/render/CheckedFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane
{
namespace
{
constexpr size_t bufferSize = 1 << 16;

juce::String errnoText() { return std::strerror (errno); }
} // namespace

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
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        status = juce::Result::fail (errnoText());
    else
        buffer.malloc (bufferSize);
}

CheckedFileStream::~CheckedFileStream()
{
    if (fd >= 0)
        ::close (fd);
}

std::unique_ptr<juce::OutputStream> CheckedFileStream::createWriterStream()
{
    return std::make_unique<Forwarder> (*this);
}

void CheckedFileStream::fail (const juce::String& message)
{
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
        const auto n = ::pwrite (fd, buffer.get() + done, buffered - done, (off_t) (bufferStart + (juce::int64) done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            fail (n < 0 ? errnoText() : juce::String ("the disk took no more data"));
            return false;
        }
        done += (size_t) n;
    }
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
    struct stat info {};
    if (status.wasOk() && (::fstat (fd, &info) != 0 || (juce::int64) info.st_size != end))
        fail ("the file holds " + juce::String ((juce::int64) info.st_size) + " of " + juce::String (end) + " bytes");
    if (status.wasOk() && ::fsync (fd) != 0)
        fail (errnoText());
    if (::close (fd) != 0)
        fail (errnoText());
    fd = -1;
    return status;
}
} // namespace corvane
