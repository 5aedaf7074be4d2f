#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"
#include "editor/EditorSettings.h"
#include "editor/PresetButtonHandlers.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    /** The eleven knobs in creation (and stacking) order. */
    struct KnobRow
    {
        int number;                 // knob i: knobSliders[i - 1], parameter "knob" + i
        const char* name;
        int textBoxHeight;
    };

    constexpr KnobRow knobRows[] {
        { 1, "Knob1", 100 }, { 2, "Knob2", 75 }, { 4, "Knob4", 100 }, { 3, "knob3", 100 },
        { 5, "knob5", 100 }, { 6, "knob6", 100 }, { 7, "Knob7", 100 }, { 8, "Knob8", 100 },
        { 9, "Knob9", 100 }, { 10, "Knob10", 100 }, { 11, "Knob11", 100 }
    };

    constexpr double designWidth = EditorLayout::designWidth;
    constexpr double designHeight = EditorLayout::designHeight;

    /** The panel's scale in a window of width x height, in single precision: width / 1100, unless
        the panel would then be a pixel or more taller than the window (a window of another shape),
        where height / 790 is; within 0.5 to 1.5. The heights that keep the aspect ratio for a
        width (truncated or rounded) are less than a pixel short, so there the width decides. The
        panel's height is compared in double precision, as the window computes its opening height
        from the stored scale: in single precision 790 x s may round up to the next whole pixel
        (at width 770, s = 0.7f gives 553.0f, against an opening height of 552), and the window
        would take the height's smaller scale and reopen narrower. */
    float panelScale (int width, int height)
    {
        auto s = WindowConstrainer::scaleOfWidth (width);

        if (designHeight * (double) s >= (double) height + 1.0)
            s = (float) height / (float) EditorLayout::designHeight;

        return juce::jlimit (0.5f, 1.5f, s);
    }

    /** The panel's size in whole pixels at scale s: the window's own width or height where that is
        less than a pixel away (the picture then fills the window in that direction), else the
        panel's size rounded. */
    juce::Point<int> panelSize (float s, int width, int height)
    {
        const auto fit = [] (float exact, int window)
        {
            return std::abs (exact - (float) window) < 1.0f ? window : juce::roundToInt (exact);
        };

        return { fit ((float) EditorLayout::designWidth * s, width), fit ((float) EditorLayout::designHeight * s, height) };
    }
}

GuipluginAudioProcessorEditor::GuipluginAudioProcessorEditor (GuipluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      presetBox (*p.presetManager),
      gainReductionMeter (p.gainReductionValue, 1.0f),
      levelMeter (p.meterLevels[2], p.meterLevels[3])
{
    tooltipWindow.setMillisecondsBeforeTipAppears (100);
    tooltipWindow.setLookAndFeel (&customLookAndFeelTT);

    // The knobs, in the order that stacks them.
    juce::LookAndFeel* knobLooks[11] { &customLookAndFeel, &customLookAndFeel2b, &customLookAndFeel2b,
                                       &customLookAndFeel, &customLookAndFeel2b, &customLookAndFeel2b,
                                       &customLookAndFeel, &customLookAndFeel2, &customLookAndFeel3,
                                       &customLookAndFeel4, &customLookAndFeel4 };

    for (const auto& row : knobRows)
    {
        auto& knob = knobSliders[(size_t) (row.number - 1)];
        knob = std::make_unique<juce::Slider> (row.name);
        addAndMakeVisible (*knob);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 100, row.textBoxHeight);
        knob->setLookAndFeel (knobLooks[row.number - 1]);
    }

    gainReductionMeter.filmStrip = juce::ImageCache::getFromMemory (BinaryData::meterStrip250_png, BinaryData::meterStrip250_pngSize);
    gainReductionMeter.numFrames = 129;
    gainReductionMeter.startTimer (33);

    addAndMakeVisible (gainReductionMeter);
    addAndMakeVisible (levelMeter);
    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);

    const auto setUpPresetButton = [this] (RetroCircuitSimpleButton& button, const char* picture, int size,
                                           std::function<void()> handler)
    {
        button.buttonImage = juce::ImageCache::getFromMemory (picture, size);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (handler);
        addAndMakeVisible (button);
    };

    setUpPresetButton (savePresetButton, BinaryData::savePresetButton_png, BinaryData::savePresetButton_pngSize,
                       [this] { savePresetClicked (presetBox); });
    setUpPresetButton (deletePresetButton, BinaryData::deletePresetButton_png, BinaryData::deletePresetButton_pngSize,
                       [this] { deletePresetClicked (presetBox); });
    setUpPresetButton (previousPresetButton, BinaryData::previousPresetButton_png, BinaryData::previousPresetButton_pngSize,
                       [this] { previousPresetClicked (presetBox); });
    setUpPresetButton (nextPresetButton, BinaryData::nextPresetButton_png, BinaryData::nextPresetButton_pngSize,
                       [this] { nextPresetClicked (presetBox); });

    const auto toggle49 = juce::ImageCache::getFromMemory (BinaryData::toggle49_png, BinaryData::toggle49_pngSize);

    eqButton.buttonImage = toggle49;
    addAndMakeVisible (eqButton);

    compButton.buttonImage = toggle49;
    addAndMakeVisible (compButton);

    powerButton.buttonImage = juce::ImageCache::getFromMemory (BinaryData::toggle96_png, BinaryData::toggle96_pngSize);
    powerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (powerButton);

    for (auto& button : typeButtons)
    {
        button.buttonImage = juce::ImageCache::getFromMemory (BinaryData::radioButton100_png, BinaryData::radioButton100_pngSize);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (42);
        addAndMakeVisible (button);
    }

    oversamplingBox.addItemList (audioProcessor.oversamplingChoices, 1);
    addAndMakeVisible (oversamplingBox);
    oversamplingBox.setLookAndFeel (&presetLookAndFeel);

    // The attachments. The type buttons come last, A to D: when several types are on, each later
    // one turns the earlier ones off, so the last type that is on stays on.
    auto& state = *audioProcessor.treeState;

    for (size_t i = 0; i < knobSliders.size(); ++i)
        sliderAttachments[i] = std::make_unique<SliderAttachment> (state, "knob" + juce::String (i + 1), *knobSliders[i]);

    buttonAttachments[2] = std::make_unique<ButtonAttachment> (state, "EqP power", eqButton);
    buttonAttachments[0] = std::make_unique<ButtonAttachment> (state, "poweR power", powerButton);
    buttonAttachments[1] = std::make_unique<ButtonAttachment> (state, "ComP power", compButton);

    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (state, "os", oversamplingBox);

    const char* typeIds[] { "TypeA power", "TypeB power", "TypeC power", "TypeD power" };

    for (size_t t = 0; t < typeButtons.size(); ++t)
        buttonAttachments[3 + t] = std::make_unique<ButtonAttachment> (state, typeIds[t], typeButtons[t]);

    // A damaged settings file is set aside before JUCE reads it; the window then opens at 0.75.
    appProperties.setStorageParameters (EditorSettings::checkedOptions());

    // JUCE's LV2 wrapper sizes the window as its host does; the panel then fits itself inside.
    windowConstrainer.setTakesHostSize (p.wrapperType == juce::AudioProcessor::wrapperType_LV2);
    setConstrainer (&windowConstrainer);

    getConstrainer()->setFixedAspectRatio (designWidth / designHeight);
    getConstrainer()->setSizeLimits (550, 395, 1650, 1185);

    auto ratio = 0.75;

    // A value that is no number opens the window as a missing one does. A ratio the window cannot
    // have been shown at (a damaged or hand-edited file: 0, negative, huge) is brought back within
    // its limits: opened at 0 x 0 the window would store 0 again and never be seen; a huge one
    // would overflow the size.
    if (auto* settings = appProperties.getCommonSettings (true))
        ratio = EditorSettings::sizeRatio (*settings, 0.75);

    setResizable (true, true);
    const auto size = WindowConstrainer::openingSize (ratio);
    setSize (size.x, size.y);
}

GuipluginAudioProcessorEditor::~GuipluginAudioProcessorEditor()
{
    for (auto& knob : knobSliders)
        knob->setLookAndFeel (nullptr);

    eqButton.setLookAndFeel (nullptr);
    powerButton.setLookAndFeel (nullptr);
    compButton.setLookAndFeel (nullptr);
    oversamplingBox.setLookAndFeel (nullptr);

    for (auto& button : typeButtons)
        button.setLookAndFeel (nullptr);

    presetBox.setLookAndFeel (nullptr);
    tooltipWindow.setLookAndFeel (nullptr);
}

//==============================================================================
void GuipluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);

    // The picture at the panel's scale, at the top left; the fill shows beside and below it.
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    const auto size = panelSize (panelScale (getWidth(), getHeight()), getWidth(), getHeight());
    g.drawImage (backgroundImage, 0, 0, size.x, size.y,
                 0, 0, EditorLayout::designWidth, EditorLayout::designHeight, false);
}

void GuipluginAudioProcessorEditor::resized()
{
    // The largest scale at which the whole panel fits the window; set by the width whenever the
    // window keeps the panel's aspect ratio. The panel sits at the top left.
    const auto s = panelScale (getWidth(), getHeight());

    if (auto* settings = appProperties.getCommonSettings (true))
        settings->setValue ("sizeRatio", (double) s);

    const auto scale = juce::AffineTransform::scale (s);

    const auto place = [&scale] (juce::Component& child, juce::Rectangle<int> base)
    {
        child.setBounds (base);
        child.setTransform (scale);
    };

    using namespace EditorLayout;

    for (const auto& row : knobRows)
        place (*knobSliders[(size_t) (row.number - 1)], knobs[row.number - 1]);

    place (presetBox, EditorLayout::presetBox);
    place (savePresetButton, saveButton);
    place (deletePresetButton, deleteButton);
    place (previousPresetButton, previousButton);
    place (nextPresetButton, nextButton);
    place (eqButton, EditorLayout::eqButton);
    place (powerButton, EditorLayout::powerButton);
    place (compButton, EditorLayout::compButton);

    for (size_t t = 0; t < typeButtons.size(); ++t)
        place (typeButtons[t], EditorLayout::typeButtons[t]);

    place (gainReductionMeter, EditorLayout::gainReductionMeter);
    place (levelMeter, EditorLayout::levelMeter);
    place (oversamplingBox, EditorLayout::oversamplingBox);
}
