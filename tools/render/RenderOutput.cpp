// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RenderOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace tessaron::render
{
namespace
{
// The stream a WAV writer writes through: buffered here, every write to the
// file checked. The framework's file stream drops the result of the write
// that empties its buffer on flush, on a seek and when it closes, so the last
// bytes of a file (and the final header) could be lost on a full disk
// without a word.
// A device, a link or anything else that is not a plain file stays where it is.
bool isPlainFile (const juce::File& f)
{
#if JUCE_WINDOWS
    return f.existsAsFile();
#else
    struct stat st;
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
#endif
}

class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> unbuffered, std::shared_ptr<bool> failedFlag)
        : file (std::move (unbuffered)), failed (std::move (failedFlag))
    {
    }
    ~CheckedFileStream() override { drain(); }

    void flush() override
    {
        drain();
        file->flush();
        if (file->getStatus().failed())
            *failed = true;
    }
    bool setPosition (juce::int64 pos) override
    {
        // A device such as /dev/null cannot seek; only writes that do not go
        // through count as a failure.
        return drain() && file->setPosition (pos);
    }
    juce::int64 getPosition() override { return file->getPosition() + (juce::int64) used; }
    bool write (const void* data, size_t numBytes) override
    {
        if (*failed)
            return false;
        if (used + numBytes > sizeof (buffer))
        {
            if (! drain())
                return false;
            if (numBytes >= sizeof (buffer))
                return put (data, numBytes);
        }
        std::memcpy (buffer + used, data, numBytes);
        used += numBytes;
        return true;
    }

private:
    bool put (const void* data, size_t numBytes)
    {
        // The file stream has no buffer of its own: its result is the write's.
        if (! file->write (data, numBytes))
            *failed = true;
        return ! *failed;
    }
    bool drain()
    {
        if (used == 0)
            return ! *failed;
        const size_t n = used;
        used = 0;
        return put (buffer, n);
    }

    std::unique_ptr<juce::FileOutputStream> file;
    std::shared_ptr<bool> failed;
    char buffer[64 * 1024];
    size_t used = 0;
};
} // namespace

bool RenderOutput::open (const juce::File& main, const juce::File& stemsDir, const juce::StringArray& stemNames,
                         double rate, bool floatSamples, juce::String& error)
{
    files.clear();
    peak = 0.0f;
    overs = 0;

    std::vector<std::pair<juce::File, int>> wanted { { main, 0 } };
    if (stemsDir != juce::File())
    {
        if (! stemsDir.createDirectory())
        {
            error = "cannot create folder " + stemsDir.getFullPathName();
            return false;
        }
        for (int g = 0; g < stemNames.size(); ++g)
            wanted.emplace_back (stemsDir.getChildFile (stemNames[g]), 2 * (g + 1));
    }

    // Every file is opened first, none cut yet: when one cannot be written, a
    // previous render at any of the paths is still there.
    struct Opened
    {
        juce::File path;
        int firstChannel;
        bool madeNew;
        std::unique_ptr<juce::FileOutputStream> stream;
    };
    std::vector<Opened> opened;
    auto giveUp = [&] (const juce::String& why)
    {
        error = why;
        for (auto& o : opened)
        {
            o.stream.reset();
            if (o.madeNew)
                o.path.deleteFile();
        }
        return false;
    };
    for (const auto& [path, firstChannel] : wanted)
    {
        path.getParentDirectory().createDirectory();
        const bool existed = path.exists();
        // Written through, never deleted first: the output may be a device
        // such as /dev/null, which a renderer run as root must not replace.
        // No buffer here: CheckedFileStream buffers and checks every write.
        opened.push_back ({ path, firstChannel, ! existed, std::make_unique<juce::FileOutputStream> (path, 0) });
        if (! opened.back().stream->openedOk())
            return giveUp ("cannot write " + path.getFullPathName());
    }

    juce::WavAudioFormat wav;
    for (auto& o : opened)
    {
        auto& stream = o.stream;
        if (stream->getPosition() > 0 && (! stream->setPosition (0) || stream->truncate().failed()))
            return giveUp ("cannot write " + o.path.getFullPathName());
        auto failed = std::make_shared<bool> (false);
        auto checked = std::make_unique<CheckedFileStream> (std::move (stream), failed);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (checked.get(), rate, 2, floatSamples ? 32 : 24, {}, 0));
        if (writer == nullptr)
            return giveUp ("cannot write WAV " + o.path.getFullPathName());
        checked.release(); // the writer owns the stream now
        files.push_back ({ o.path, std::move (writer), o.firstChannel, std::move (failed) });
    }
    return true;
}

bool RenderOutput::write (const juce::AudioBuffer<float>& block, int numSamples, juce::String& error)
{
    if (files.empty())
        return true;
    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = std::max (std::abs (left[i]), std::abs (right[i]));
        peak = std::max (peak, m);
        overs += m > 1.0f ? 1 : 0;
    }
    for (auto& f : files)
    {
        const float* chans[2] = { block.getReadPointer (f.firstChannel), block.getReadPointer (f.firstChannel + 1) };
        if (! f.writer->writeFromFloatArrays (chans, 2, numSamples) || *f.failed)
        {
            error = "cannot write " + f.path.getFullPathName() + " (disk full or file too large?)";
            return false;
        }
    }
    return true;
}

bool RenderOutput::close (juce::String& error)
{
    bool ok = true;
    for (auto& f : files)
    {
        f.writer->flush();
        f.writer.reset(); // writes the final header and closes the file
        if (*f.failed && ok)
        {
            error = "cannot write " + f.path.getFullPathName() + " (disk full or file too large?)";
            ok = false;
        }
    }
    if (ok)
        files.clear();
    return ok;
}

void RenderOutput::discard()
{
    for (auto& f : files)
    {
        f.writer.reset();
        if (isPlainFile (f.path))
            f.path.deleteFile();
    }
    files.clear();
}

juce::String dbfsText (float magnitude)
{
    if (! (magnitude > 0.0f))
        return "-inf dBFS";
    const double db = 20.0 * std::log10 ((double) magnitude);
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1) + " dBFS";
}
} // namespace tessaron::render
