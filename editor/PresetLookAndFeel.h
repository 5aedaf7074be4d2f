#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the editor's preset and oversampling boxes and of the menus they open.

    The combo boxes are transparent, so that the panel picture shows through and only the arrow
    and the text remain; their text is set in the embedded display typeface. The menus are black,
    with square corners and no border, and their rows are written in antique white in the same
    typeface. The typeface is created once, when the look is constructed.

    Message thread only.
*/
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The corner size of every rounded fill of this look: square corners. */
    float cornerRadius;

private:
    /** A font of the default height (14) in the embedded typeface. */
    juce::Font getPresetFont() const;

    juce::Typeface::Ptr presetTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
