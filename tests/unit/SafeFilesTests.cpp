/*
 * Checks capped reading and durable replacing of files against a real temporary folder. The
 * fixture makes a new folder for each test and deletes it afterwards, so tests share no files.
 * Reads are judged by their result, the bytes returned and the exact error text; writes by the
 * target's content and by the number of entries left in the folder. Cases that need POSIX links,
 * FIFOs or file size limits are left out on Windows.
 */
#include <gtest/gtest.h>

#include "presets/SafeFiles.h"

#if ! JUCE_WINDOWS
#include "FileSizeLimit.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace corvane;

namespace
{
class SafeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder still has to be created.
        folder = juce::File::createTempFile ("safe-files");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // Symbolic links are removed without being followed, so the link to /dev/zero goes and its
    // target is left alone.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    bool read (const juce::File& f, size_t cap, juce::MemoryBlock& out, juce::String& error) const
    {
        return readRegularFile (f, cap, out, error);
    }

    juce::File folder;
};
} // namespace

TEST_F (SafeFiles, ReadsRegularFilesUpToTheCapOnly)
{
    const auto text = file ("a.cvp");
    ASSERT_TRUE (text.replaceWithText ("0123456789"));
    const auto empty = file ("empty.cvp");
    ASSERT_TRUE (empty.create().wasOk());
#if ! JUCE_WINDOWS // symbolic links need privileges there
    const auto link = file ("link.cvp");
    ASSERT_TRUE (text.createSymbolicLink (link, true));
#endif

    juce::MemoryBlock out;
    juce::String error;
    // The cap is inclusive: ten bytes pass with a cap of 10 and fail below with a cap of 9, where
    // nothing is returned instead of the first nine bytes.
    EXPECT_TRUE (read (text, 10, out, error));
    EXPECT_EQ (out.toString(), "0123456789");
    EXPECT_TRUE (error.isEmpty());
#if ! JUCE_WINDOWS
    EXPECT_TRUE (read (link, 10, out, error));
    EXPECT_EQ (out.getSize(), 10u);
#endif
    // An empty file is a success, and the bytes from the previous read must not remain in the
    // output.
    EXPECT_TRUE (read (empty, 10, out, error));
    EXPECT_EQ (out.getSize(), 0u);

    EXPECT_FALSE (read (text, 9, out, error));
    EXPECT_EQ (out.getSize(), 0u);
    EXPECT_EQ (error, "the file is too large");

#if ! JUCE_WINDOWS
    // Reports a size of 0 and holds far more: the cap counts what is read.
    EXPECT_FALSE (read (juce::File ("/proc/self/maps"), 16, out, error));
    EXPECT_EQ (error, "the file is too large");
#endif
}

TEST_F (SafeFiles, RefusesEverythingButRegularFilesWithoutBlocking)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "FIFOs, devices and symbolic links to them are POSIX cases";
#else
    const auto fifo = file ("fifo.cvp");
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
    // would hang the test.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = file ("zero.cvp");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto loop = file ("loop.cvp");
    // The relative target is resolved in the link's own folder, so this link points to itself.
    ASSERT_EQ (symlink ("loop.cvp", loop.getFullPathName().toRawUTF8()), 0);
    const auto dangling = file ("dangling.cvp");
    ASSERT_EQ (symlink ("nowhere.cvp", dangling.getFullPathName().toRawUTF8()), 0);

    const std::pair<juce::File, const char*> cases[] {
        { fifo, "it is not a regular file" },
        { zeroLink, "it is not a regular file" },
        { juce::File ("/dev/null"), "it is not a regular file" },
        { loop, "the file is a loop of links" },
        { dangling, "the file does not exist" },
        { folder, "it is a folder" },
        { juce::File(), "no file given" },
    };
    for (const auto& [f, reason] : cases)
    {
        juce::MemoryBlock out;
        juce::String error;
        EXPECT_FALSE (read (f, maxPresetFileBytes, out, error)) << f.getFullPathName();
        EXPECT_EQ (error, reason) << f.getFullPathName();
        EXPECT_EQ (out.getSize(), 0u);
    }
#endif
}

TEST_F (SafeFiles, DurableWriteReplacesOrLeavesTheTargetAsItWas)
{
    const auto target = file ("keep.cvp");
    ASSERT_TRUE (target.replaceWithText ("old preset"));

    // 11 characters repeated 400 times make 4400 bytes, far longer than the text being replaced.
    const juce::String next = juce::String::repeatedString ("new preset ", 400);
    ASSERT_TRUE (writeFileDurably (target, next.toRawUTF8(), next.getNumBytesAsUTF8()).wasOk());
    EXPECT_EQ (target.loadFileAsString(), next);
    // Only the target may remain, so a successful write leaves no scratch file behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

#if ! JUCE_WINDOWS // no per-process file size limit to stand in for a full disk
    // 14 characters repeated 800 times make 11200 bytes, well over the limit of 4096 set below.
    const juce::String larger = juce::String::repeatedString ("larger preset ", 800);
    // Declared outside the inner block so that the size limit, which affects the whole process,
    // has ended before the checks run.
    juce::Result result = juce::Result::ok();
    {
        // Room for part of it only: the write comes back short.
        test::ScopedFileSizeLimit full (4096);
        result = writeFileDurably (target, larger.toRawUTF8(), larger.getNumBytesAsUTF8());
    }
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "the disk is full");
    // Still the 4400-byte text from the successful write: a failed one must not truncate or partly
    // overwrite the target.
    EXPECT_EQ (target.loadFileAsString(), next);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "scratch file left";
#endif

    EXPECT_TRUE (writeFileDurably (folder.getChildFile ("missing/x.cvp"), "x", 1).failed());
    // A folder as target must be refused and must survive the attempt.
    EXPECT_TRUE (writeFileDurably (folder, "x", 1).failed());
    EXPECT_TRUE (folder.isDirectory());
}
