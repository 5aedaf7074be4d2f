#pragma once

#include <string>
#include <string_view>

/** The renderer's command line as bytes, before any of it becomes a juce::String. The framework's
    strings hold UTF-8 only: bytes that are not UTF-8 (a Latin-1 name, a stray continuation byte,
    an overlong form of '/' or '.') are miscounted when a string is made from them, and read as
    other characters, or as the end of the text, when it is taken apart. Every argument and the
    current folder's name are checked here first. Renderer's main thread.
*/
struct CommandLineText
{
    /** True when the bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
        nothing above U+10FFFF). */
    static bool isUtf8 (std::string_view bytes) noexcept;

    /** The text for a one-line message: well-formed characters as they are, each byte that is not
        part of one written as \xNN, and control characters (a line break, say) as \xNN too. */
    static std::string printable (std::string_view bytes);

    /** The current folder's path as the system gives it (empty when it cannot be had). */
    static std::string currentFolder();
};
