#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"

namespace editortest
{

std::vector<PlacedChild> placedChildren (GuipluginAudioProcessorEditor& e)
{
    using namespace EditorLayout;
    std::vector<PlacedChild> children;

    for (int knob : { 1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11 })
        children.push_back ({ e.knobSliders[(size_t) (knob - 1)].get(), knobs[knob - 1], "knob " + juce::String (knob) });

    children.push_back ({ &e.presetBox, EditorLayout::presetBox, "presetBox" });
    children.push_back ({ &e.savePresetButton, saveButton, "save" });
    children.push_back ({ &e.deletePresetButton, deleteButton, "delete" });
    children.push_back ({ &e.previousPresetButton, previousButton, "previous" });
    children.push_back ({ &e.nextPresetButton, nextButton, "next" });
    children.push_back ({ &e.eqButton, EditorLayout::eqButton, "EQ" });
    children.push_back ({ &e.powerButton, EditorLayout::powerButton, "power" });
    children.push_back ({ &e.compButton, EditorLayout::compButton, "comp" });

    for (size_t t = 0; t < 4; ++t)
        children.push_back ({ &e.typeButtons[t], EditorLayout::typeButtons[t], "type " + juce::String ((int) t) });

    children.push_back ({ &e.gainReductionMeter, EditorLayout::gainReductionMeter, "gain reduction" });
    children.push_back ({ &e.levelMeter, EditorLayout::levelMeter, "level meter" });
    children.push_back ({ &e.oversamplingBox, EditorLayout::oversamplingBox, "oversampling" });
    return children;
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> mouseDownPosition, int numberOfClicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             mouseDownPosition, now, numberOfClicks, dragged);
}

} // namespace editortest
