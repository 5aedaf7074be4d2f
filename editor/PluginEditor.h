#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/CustomLookAndFeelTT.h"
#include "editor/FilmStripComponent.h"
#include "editor/ImageButtons.h"
#include "editor/KnobLooks.h"
#include "editor/MeterComponent.h"
#include "editor/PresetBox.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/WindowConstrainer.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <memory>

/** The plug-in's window: one picture panel designed at 1100 x 790 and shown at any scale from
    0.5 to 1.5 with that aspect ratio. Eleven film-strip knobs, the power, compressor and EQ
    toggles, the four tape-type radio buttons and the oversampling box are attached to the
    processor's parameters; the gain-reduction needle and the level meter poll the processor's
    values; the preset box and its four buttons work on the preset store. The scale is remembered
    in a small settings file ("sizeRatio"). In a window of another shape (a host that sets the
    size itself) the panel takes the largest scale that fits, at the top left, on the panel colour.

    The host creates and deletes it; everything here runs on the message thread.
*/
class GuipluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p);
    ~GuipluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // The members are declared in this order on purpose: each attachment after its control, so
    // it goes first; the looks of the knobs and the oversampling box before them, so they
    // outlive them. The destructor detaches every look before anything is destroyed. The
    // constrainer comes first, so it goes last: the base class and its corner resizer point to it.
    WindowConstrainer windowConstrainer { *this };
    juce::Image backgroundImage;
    GuipluginAudioProcessor& audioProcessor;
    PresetBox presetBox;

    CustomLookAndFeel customLookAndFeel;
    CustomLookAndFeel2 customLookAndFeel2;
    CustomLookAndFeel2b customLookAndFeel2b;
    CustomLookAndFeel3 customLookAndFeel3;
    CustomLookAndFeel4 customLookAndFeel4;
    PresetLookAndFeel presetLookAndFeel;

    RetroCircuitSimpleButton savePresetButton { "Save Button" };
    RetroCircuitSimpleButton deletePresetButton { "Delete Button" };
    RetroCircuitSimpleButton previousPresetButton { "Previous Preset Button" };
    RetroCircuitSimpleButton nextPresetButton { "Next Preset Button" };

    Retrotogglebutton powerButton { "poweR Button" };
    Retrotogglebutton compButton { "ComP Button" };
    Retrotogglebutton eqButton { "EqP Button" };

    std::array<Retrotogglebutton, 4> typeButtons { Retrotogglebutton { "TypeA Button" }, Retrotogglebutton { "TypeB Button" },
                                                   Retrotogglebutton { "TypeC Button" }, Retrotogglebutton { "TypeD Button" } };

    juce::ComboBox oversamplingBox;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    CustomLookAndFeelTT customLookAndFeelTT;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    std::array<std::unique_ptr<juce::Slider>, 11> knobSliders;
    std::array<std::unique_ptr<SliderAttachment>, 11> sliderAttachments;
    std::array<std::unique_ptr<ButtonAttachment>, 7> buttonAttachments;     // power, comp, EQ, type A, B, C, D
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;

    FilmStripComponent gainReductionMeter;
    MeterComponent levelMeter;

    juce::ApplicationProperties appProperties;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessorEditor)
};
