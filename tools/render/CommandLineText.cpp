#include "CommandLineText.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{
/** The length of the well-formed UTF-8 character at the start of text, or 0 when none starts there. */
size_t characterLength (std::string_view text) noexcept
{
    const auto byte = [&] (size_t i) { return i < text.size() ? (unsigned char) text[i] : 0u; };
    const auto continues = [&] (size_t i, unsigned lowest = 0x80, unsigned highest = 0xbf)
    {
        return byte (i) >= lowest && byte (i) <= highest;
    };

    const auto first = byte (0);

    if (first < 0x80)
        return 1;

    if (first >= 0xc2 && first <= 0xdf)
        return continues (1) ? 2 : 0;

    if (first >= 0xe0 && first <= 0xef)
    {
        // E0 is followed by A0-BF (no overlong form), ED by 80-9F (no surrogate).
        const auto lowest = first == 0xe0 ? 0xa0u : 0x80u;
        const auto highest = first == 0xed ? 0x9fu : 0xbfu;
        return continues (1, lowest, highest) && continues (2) ? 3 : 0;
    }

    if (first >= 0xf0 && first <= 0xf4)
    {
        // F0 is followed by 90-BF (no overlong form), F4 by 80-8F (nothing above U+10FFFF).
        const auto lowest = first == 0xf0 ? 0x90u : 0x80u;
        const auto highest = first == 0xf4 ? 0x8fu : 0xbfu;
        return continues (1, lowest, highest) && continues (2) && continues (3) ? 4 : 0;
    }

    return 0;   // a continuation byte, C0, C1 or F5-FF
}
} // namespace

bool CommandLineText::isUtf8 (std::string_view bytes) noexcept
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = characterLength (bytes.substr (i));

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

std::string CommandLineText::printable (std::string_view bytes)
{
    std::string text;

    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = characterLength (bytes.substr (i));
        const auto byte = (unsigned char) bytes[i];

        if (length == 0 || byte < 0x20 || byte == 0x7f)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\x%02x", byte);
            text += escaped;
            ++i;
        }
        else
        {
            text.append (bytes.substr (i, length));
            i += length;
        }
    }

    return text;
}

std::string CommandLineText::currentFolder()
{
    for (std::vector<char> buffer (4096);; buffer.resize (buffer.size() * 2))
    {
        if (::getcwd (buffer.data(), buffer.size()) != nullptr)
            return buffer.data();

        if (errno != ERANGE)
            return {};
    }
}
