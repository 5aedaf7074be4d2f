#include "editor/EditorSettings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::File& settingsFolder()
    {
        static juce::File folder;
        return folder;
    }

    /** White space as JUCE's XML parser skips it. */
    bool isXmlSpace (char c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    /** True for text that JUCE's XML parser reads in bounded time and depth as a settings
        document: no NUL, little markup, no declaration but comments (a document type could name
        other files for the parser to read), and PROPERTIES as the first element, after an
        optional byte-order mark, white space, processing instructions and comments. */
    bool hasTheShapeOfSettings (std::string_view text)
    {
        constexpr auto npos = std::string_view::npos;

        if (text.find ('\0') != npos || std::count (text.begin(), text.end(), '<') > EditorSettings::maxMarkup)
            return false;

        for (auto at = text.find ("<!"); at != npos; at = text.find ("<!", at + 2))
            if (text.compare (at, 4, "<!--") != 0)
                return false;

        size_t position = text.compare (0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;

        for (;;)
        {
            while (position < text.size() && isXmlSpace (text[position]))
                ++position;

            const auto skipPast = [&] (std::string_view opening, std::string_view closing)
            {
                const auto end = text.find (closing, position + opening.size());
                position = end == npos ? npos : end + closing.size();
            };

            if (text.compare (position, 2, "<?") == 0)
                skipPast ("<?", "?>");
            else if (text.compare (position, 4, "<!--") == 0)
                skipPast ("<!--", "-->");
            else
                break;

            if (position == npos)
                return false;
        }

        constexpr std::string_view root ("<PROPERTIES");

        if (text.compare (position, root.size(), root) != 0)
            return false;

        position += root.size();
        return position < text.size() && (isXmlSpace (text[position]) || text[position] == '>' || text[position] == '/');
    }

    /** True when JUCE must not open the file: something other than a regular file (a folder, a
        FIFO, a device, a link to one), a file larger than a settings file, or one without its
        shape. A missing file, or one this process may not read, is no danger: JUCE reads nothing
        from it and gives the defaults. Never waits on the file and reads at most maxFileBytes. */
    bool isDamaged (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat info {};

        // Through links, as JUCE's File::exists looks.
        if (::stat (path.toRawUTF8(), &info) != 0)
            return false;

        const auto isSettingsSized = [] (const struct stat& s)
        {
            return S_ISREG (s.st_mode) && s.st_size <= EditorSettings::maxFileBytes;
        };

        if (! isSettingsSized (info))
            return true;

        // Opened without waiting and looked at again, in case the name was taken meanwhile.
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (fd < 0)
            return false;

        if (::fstat (fd, &info) != 0 || ! isSettingsSized (info))
        {
            ::close (fd);
            return true;
        }

        // One byte more than allowed tells a file that grew meanwhile.
        std::vector<char> bytes ((size_t) EditorSettings::maxFileBytes + 1);
        size_t size = 0;
        auto readFailed = false;

        while (size < bytes.size() && ! readFailed)
        {
            const auto n = ::read (fd, bytes.data() + size, bytes.size() - size);

            if (n == 0)
                break;

            if (n > 0)
                size += (size_t) n;
            else
                readFailed = errno != EINTR;
        }

        ::close (fd);

        if (readFailed)
            return false;   // JUCE's read fails as well

        return size > (size_t) EditorSettings::maxFileBytes || ! hasTheShapeOfSettings ({ bytes.data(), size });
    }

    /** Renames the file (a link itself, not what it points to) beside itself with the suffix
        ".damaged", numbered when that name is taken. */
    bool setAside (const juce::File& file)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling();
        return ::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0;
    }
}

juce::PropertiesFile::Options EditorSettings::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TarrockV2";
    o.filenameSuffix = "settings";
    o.folderName = {};
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;

    // JUCE puts the file into the folder named here, as it stands, when the name is an absolute path.
    if (settingsFolder() != juce::File())
        o.folderName = settingsFolder().getFullPathName();

    return o;
}

juce::PropertiesFile::Options EditorSettings::checkedOptions()
{
    const auto stated = options();
    auto user = stated, common = stated;
    user.commonToAllUsers = false;
    common.commonToAllUsers = true;
    return checkedOptions (stated, user.getDefaultFile(), common.getDefaultFile());
}

juce::PropertiesFile::Options EditorSettings::checkedOptions (const juce::PropertiesFile::Options& stated,
                                                              const juce::File& userFile, const juce::File& commonFile)
{
    const auto usable = [] (const juce::File& file) { return ! isDamaged (file) || setAside (file); };

    const auto commonUsable = usable (commonFile);
    const auto userUsable = userFile == commonFile ? commonUsable : usable (userFile);

    if (userUsable && commonUsable)
        return stated;

    // A damaged file that stays in its place is never opened. JUCE takes both files from the
    // folder named here, as it stands, when the name is an absolute path.
    auto o = stated;

    if (userUsable || commonUsable)
    {
        o.folderName = (userUsable ? userFile : commonFile).getParentDirectory().getFullPathName();
        return o;
    }

    o.folderName = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("TarrockV2 settings", {}, false)
                       .getFullPathName();
    o.doNotSave = true;
    return o;
}

double EditorSettings::sizeRatio (const juce::PropertySet& settings, double fallback)
{
    // The whole text must be the number: the framework's own reading takes "0.7x" for 0.7 and
    // "abc" for 0. Read the same in every locale.
    const auto text = settings.getValue ("sizeRatio").trim().toStdString();
    const auto* start = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
    const auto* end = text.data() + text.size();

    double value = 0.0;
    const auto [stop, error] = std::from_chars (start, end, value);

    return error == std::errc() && stop == end && std::isfinite (value) ? value : fallback;
}

void EditorSettings::useFolder (const juce::File& folder)
{
    settingsFolder() = folder;
}

juce::File EditorSettings::folderInUse()
{
    return settingsFolder();
}
