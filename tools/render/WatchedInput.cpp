#include "WatchedInput.h"

namespace
{
bool sameFileAndContent (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
} // namespace

/** Reads through to the file and marks the watch when a read gives fewer bytes than the file
    held at the start from that position on. */
class WatchedInput::Stream final : public juce::InputStream
{
public:
    Stream (WatchedInput& w, std::unique_ptr<juce::FileInputStream> in) : watch (w), input (std::move (in)) {}

    juce::int64 getTotalLength() override           { return input->getTotalLength(); }
    bool isExhausted() override                     { return input->isExhausted(); }
    juce::int64 getPosition() override              { return input->getPosition(); }
    bool setPosition (juce::int64 position) override  { return input->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto position = input->getPosition();
        const auto got = input->read (destination, maxBytes);
        const auto expected = juce::jlimit ((juce::int64) 0, (juce::int64) maxBytes, (juce::int64) watch.noted.st_size - position);

        if (got < expected)
            watch.cutShort = true;

        return got;
    }

private:
    WatchedInput& watch;
    std::unique_ptr<juce::FileInputStream> input;
};

WatchedInput::WatchedInput (const juce::File& fileToWatch) : file (fileToWatch)
{
    ::stat (file.getFullPathName().toRawUTF8(), &noted);
}

std::unique_ptr<juce::InputStream> WatchedInput::createStream()
{
    auto input = std::make_unique<juce::FileInputStream> (file);

    if (! input->openedOk())
        return {};

    return std::make_unique<Stream> (*this, std::move (input));
}

juce::String WatchedInput::check (Check depth) const
{
    if (depth == Check::cheap && ! cutShort)
        return {};

    struct stat now {};

    if (::stat (file.getFullPathName().toRawUTF8(), &now) != 0)
        return file.getFullPathName() + " was removed while it was rendered";

    if (cutShort || now.st_size < noted.st_size)
        return file.getFullPathName() + " was cut short while it was rendered (it held " + juce::String ((juce::int64) noted.st_size)
             + " bytes, now " + juce::String ((juce::int64) now.st_size) + ")";

    if (! sameFileAndContent (now, noted))
        return file.getFullPathName() + " changed while it was rendered";

    return {};
}
