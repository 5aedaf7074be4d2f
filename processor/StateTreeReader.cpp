#include "StateTreeReader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** Walks a value-tree stream the way juce::ValueTree::readFromStream and
    juce::var::readFromStream consume it, without building anything, and fails on the first step
    that would read past the end or break a limit. */
class StreamScan
{
public:
    StreamScan (const void* data, size_t numBytes)
        : position (static_cast<const juce::uint8*> (data)), end (position + numBytes)
    {
    }

    enum class Node { failed, emptyType, tree };

    /** One tree, as ValueTree::readFromStream reads it. */
    Node readTree (int depth)
    {
        bool typeIsEmpty = false;

        if (! readString (typeIsEmpty))
            return Node::failed;

        if (typeIsEmpty)
            return Node::emptyType;

        if (depth > StateTreeReader::maxDepth || ! countElement())
            return Node::failed;

        int numProperties = 0;

        if (! readCount (numProperties))
            return Node::failed;

        if (numProperties < 0)
            return Node::tree; // the framework stops reading this tree here

        for (int i = 0; i < numProperties; ++i)
        {
            bool nameIsEmpty = false;

            if (! readString (nameIsEmpty))
                return Node::failed;

            if (! nameIsEmpty && ! (countElement() && readVar (depth + 1)))
                return Node::failed;
        }

        int numChildren = 0;

        if (! readCount (numChildren))
            return Node::failed;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = readTree (depth + 1);

            if (child == Node::failed)
                return Node::failed;

            if (child == Node::emptyType)
                break; // the framework stops reading children at an empty type
        }

        return Node::tree;
    }

private:
    // The markers of juce::var's stream form.
    enum Marker
    {
        intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, stringMarker = 5,
        int64Marker = 6, arrayMarker = 7, binaryMarker = 8
    };

    size_t remaining() const noexcept   { return (size_t) (end - position); }

    bool skip (size_t numBytes) noexcept
    {
        if (numBytes > remaining())
            return false;

        position += numBytes;
        return true;
    }

    bool countElement() noexcept        { return ++numElements <= StateTreeReader::maxElements; }

    /** A type or property name: the framework writes one that is not well-formed UTF-8 with
        the wrong length, so that the stream it saves no longer reads back. */
    bool readString (bool& isEmpty) noexcept
    {
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (position, 0, remaining()));

        if (terminator == nullptr || ! isWellFormedUtf8 (position, terminator))
            return false;

        isEmpty = terminator == position;
        position = terminator + 1;
        return true;
    }

    static bool isWellFormedUtf8 (const juce::uint8* text, const juce::uint8* textEnd) noexcept
    {
        while (text < textEnd)
        {
            const auto lead = *text++;

            if (lead < 0x80)
                continue;

            // Lead byte: number of continuation bytes and the range of the first one, which
            // excludes overlong forms, surrogates and code points above U+10FFFF.
            int numContinuations = 0;
            juce::uint8 low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)       { numContinuations = 1; }
            else if (lead == 0xe0)                  { numContinuations = 2; low = 0xa0; }
            else if (lead >= 0xe1 && lead <= 0xec)  { numContinuations = 2; }
            else if (lead == 0xed)                  { numContinuations = 2; high = 0x9f; }
            else if (lead >= 0xee && lead <= 0xef)  { numContinuations = 2; }
            else if (lead == 0xf0)                  { numContinuations = 3; low = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3)  { numContinuations = 3; }
            else if (lead == 0xf4)                  { numContinuations = 3; high = 0x8f; }
            else                                    return false;

            if (textEnd - text < numContinuations || *text < low || *text > high)
                return false;

            for (int i = 0; i < numContinuations; ++i)
                if ((text[i] & 0xc0) != 0x80)
                    return false;

            text += numContinuations;
        }

        return true;
    }

    /** InputStream::readCompressedInt. */
    bool readCompressedInt (int& result) noexcept
    {
        if (remaining() < 1)
            return false;

        const auto sizeByte = *position++;
        const auto numBytes = (size_t) (sizeByte & 0x7f);
        result = 0;

        if (sizeByte == 0 || numBytes > 4)
            return true; // read as 0, as the framework does

        if (numBytes > remaining())
            return false;

        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) position[i] << (8 * i);

        position += numBytes;

        const auto value = (int) magnitude;

        if ((sizeByte & 0x80) == 0)
        {
            result = value;
            return true;
        }

        if (value == std::numeric_limits<int>::min())
            return false; // the framework would negate it, which overflows

        result = -value;
        return true;
    }

    /** A count of entries that follow, each taking at least one byte. */
    bool readCount (int& count) noexcept
    {
        return readCompressedInt (count) && (count <= 0 || (size_t) count <= remaining());
    }

    /** One property value, as var::readFromStream reads it. */
    bool readVar (int depth)
    {
        int numBytes = 0;

        if (! readCompressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        if (remaining() < 1)
            return false;

        const auto marker = *position++;
        const auto payload = (size_t) numBytes - 1;

        switch (marker)
        {
            case trueMarker:
            case falseMarker:   return true;
            case intMarker:     return skip (4);
            case int64Marker:
            case doubleMarker:  return skip (8);

            case arrayMarker:
            {
                int numItems = 0;

                if (depth > StateTreeReader::maxDepth || ! readCount (numItems))
                    return false;

                for (int i = 0; i < numItems; ++i)
                    if (! (countElement() && readVar (depth + 1)))
                        return false;

                return true;
            }

            case stringMarker:
            case binaryMarker:
            default:            return skip (payload);
        }
    }

    const juce::uint8* position;
    const juce::uint8* const end;
    int numElements = 0;
};
} // namespace

//==============================================================================
bool StateTreeReader::isNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
        return ! std::isnan ((float) value);

    if (! value.isString())
        return false; // binary data, arrays and empty values read as 0 otherwise

    // The framework reads the number at the start of a text and ignores what follows; only a
    // text that is one number all through counts as one. Bytes that are no UTF-8 make none: the
    // string functions would step over them as parts of a character.
    const auto& raw = value.toString();

    if (! juce::CharPointer_UTF8::isValidString (raw.toRawUTF8(), std::numeric_limits<int>::max()))
        return false;

    const auto text = raw.trim();
    auto end = text.getCharPointer();
    const auto number = juce::CharacterFunctions::readDoubleValue (end);
    return text.isNotEmpty() && end.isEmpty() && ! std::isnan ((float) number);
}

bool StateTreeReader::isWellFormed (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    return StreamScan (data, numBytes).readTree (1) != StreamScan::Node::failed;
}

juce::ValueTree StateTreeReader::read (const void* data, int numBytes)
{
    if (numBytes <= 0 || ! isWellFormed (data, (size_t) numBytes))
        return {};

    juce::MemoryInputStream stream (data, (size_t) numBytes, false);
    return juce::ValueTree::readFromStream (stream);
}

void StateTreeReader::prepareForParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    juce::StringArray ids;

    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (state.getParameter (ranged->paramID) == ranged)
                ids.add (ranged->paramID);

    ids.sort (false);

    for (const auto& id : ids)
    {
        const auto currentValue = state.getRawParameterValue (id)->load();
        bool hasChild = false;

        // Every child with this "id" is applied in turn, whatever its type.
        for (auto child : tree)
        {
            if (child.getProperty (idProperty).toString() != id)
                continue;

            hasChild = true;

            if (const auto* value = child.getPropertyPointer (valueProperty))
                if (! isNumber (*value))
                    child.setProperty (valueProperty, currentValue, nullptr);
        }

        if (! hasChild)
        {
            juce::ValueTree child (paramType);
            child.setProperty (idProperty, id, nullptr);
            child.setProperty (valueProperty, currentValue, nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}
