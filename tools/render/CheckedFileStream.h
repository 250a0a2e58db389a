#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{
// A seekable output file that notices every failed or short write. The framework's file
// stream drops the rest of a buffer that the disk took only part of, and its status is gone
// once an audio writer has deleted it; this one keeps the first failure until close, which
// flushes, syncs the data to the disk and says whether every byte arrived.
class CheckedFileStream
{
public:
    explicit CheckedFileStream (const juce::File& file);
    ~CheckedFileStream();

    bool openedOk() const noexcept { return fd >= 0; }
    const juce::Result& getStatus() const noexcept { return status; }

    // An output stream for an audio writer to own; writes go through to this file.
    std::unique_ptr<juce::OutputStream> createWriterStream();

    // Flushes, checks that the file holds every byte written, syncs and closes.
    juce::Result close();

private:
    class Forwarder;

    bool write (const void* data, size_t size);
    bool flushBuffer();
    bool setPosition (juce::int64 position);
    void fail (const juce::String& message);

    const juce::File file;
    int fd = -1;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0, bufferStart = 0, end = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (CheckedFileStream)
};
} // namespace corvane
