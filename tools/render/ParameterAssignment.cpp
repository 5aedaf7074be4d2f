/*
 * Turns a command-line "ID=VALUE" into a parameter change, and lists the parameters for the help
 * text. apply splits at the first '=' and looks up the ranged parameter by ID. It then reads the
 * value by the parameter's kind: a choice by its text or whole index, a switch by on/off words,
 * anything else as a number inside its range. Only a value that passes is converted to 0..1 and
 * set; each failure returns a one-line message and sets nothing.
 */
#include "ParameterAssignment.h"

#include <cstdlib>

namespace
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

// The whole trimmed text must be consumed and finite, so "3 dB", "inf" and "nan" are refused.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    char* end = nullptr;
    const auto string = trimmed.toStdString();
    result = std::strtod (string.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (result);
}

// Four decimals, then trailing zeros and a bare point dropped: 0.5 gives "0.5000" and then "0.5";
// 20 gives "20.0000", "20." and then "20".
juce::String formatNumber (double value)
{
    return juce::String (value, 4).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}
} // namespace

juce::String ParameterAssignment::apply (juce::AudioProcessor& processor, const juce::String& assignment)
{
    const auto equals = assignment.indexOfChar ('=');

    // Refuses both a missing '=' (index -1) and an empty ID (index 0).
    if (equals <= 0)
        return "expected --set ID=VALUE, got \"" + assignment + "\"";

    // The ID is taken exactly as written, so a space before '=' makes it unknown; only the value
    // is trimmed.
    const auto id = assignment.substring (0, equals);
    const auto text = assignment.substring (equals + 1).trim();
    auto* parameter = findParameter (processor, id);

    if (parameter == nullptr)
        return "unknown parameter ID \"" + id + "\" (--list shows the IDs)";

    const auto describeValue = "\"" + text + "\" for " + id + " (" + parameter->getName (64).trim() + ")";

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // A case-insensitive match on the choice text wins over reading the value as an index.
        auto index = choice->choices.indexOf (text, true);
        double number = 0.0;

        // The index fallback takes only whole numbers within the list: with two choices, "1"
        // selects the second, while "1.5" and "2" are refused.
        if (index < 0 && parseNumber (text, number) && number == std::floor (number)
            && number >= 0.0 && number < (double) choice->choices.size())
            index = (int) number;

        if (index < 0)
            return "invalid value " + describeValue + ": expected one of " + choice->choices.joinIntoString (", ");

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        return {};
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const auto lower = text.toLowerCase();
        const auto on = lower == "on" || lower == "true" || lower == "yes" || lower == "1";
        const auto off = lower == "off" || lower == "false" || lower == "no" || lower == "0";

        if (! on && ! off)
            return "invalid value " + describeValue + ": expected on or off";

        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return {};
    }

    double value = 0.0;
    const auto& range = parameter->getNormalisableRange();

    if (! parseNumber (text, value))
        return "invalid value " + describeValue + ": expected a number";

    // The check is in the parameter's own units, before normalising, so an out-of-range value is
    // refused rather than clamped.
    if (value < (double) range.start || value > (double) range.end)
        return "value " + describeValue + " is outside " + formatNumber (range.start) + " to " + formatNumber (range.end);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    return {};
}

juce::StringArray ParameterAssignment::describe (juce::AudioProcessor& processor)
{
    juce::StringArray lines;

    for (auto* p : processor.getParameters())
    {
        // Parameters that are not ranged are left out of the listing, as apply cannot find them
        // either.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        juce::String values;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            values = choice->choices.joinIntoString ("|");
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            values = "on|off";
        else
            values = formatNumber (parameter->getNormalisableRange().start) + " to "
                   + formatNumber (parameter->getNormalisableRange().end);

        // The default is shown as the parameter's own text for its normalised default.
        const auto defaultValue = parameter->getText (parameter->getDefaultValue(), 32);
        // The columns are padded to 15, 13 and 16 characters, and a longer entry pushes the rest
        // of its line along.
        lines.add (juce::String ("  ") + ("\"" + parameter->getParameterID() + "\"").paddedRight (' ', 15)
                   + parameter->getName (32).trim().paddedRight (' ', 13) + values.paddedRight (' ', 16)
                   + "default " + defaultValue);
    }

    return lines;
}
