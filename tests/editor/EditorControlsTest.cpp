/*
 * Drives the plugin editor through the shared EditorTest fixture: each test opens an editor over
 * the fixture's processor. It then checks the controls' starting state, names, looks and cursors,
 * how clicks, drags and host changes move parameters and controls, the preset buttons' handlers,
 * and the meters' links to the processor. Clicks and changes from other threads are checked by
 * waiting with pumpUntil or deliverPostedMessages, so the message loop can deliver what they post.
 * setParameterFromHost takes a 0-to-1 value, while parameter reads a value in the parameter's own
 * range: 0.5 on knob1 reads back as 12.
 */
#include "EditorTestSupport.h"

using namespace editortest;

using EditorControls = EditorTest;

TEST_F (EditorControls, DefaultsShowOnTheControls)
{
    auto editor = openEditor();
    auto& e = *editor;

    EXPECT_TRUE (e.powerButton.getToggleState());
    EXPECT_TRUE (e.compButton.getToggleState());
    EXPECT_TRUE (e.eqButton.getToggleState());

    // Only type A is on by default, and the four type buttons act as one radio group.
    const bool typeOn[] { true, false, false, false };

    for (size_t t = 0; t < 4; ++t)
        EXPECT_EQ (e.typeButtons[t].getToggleState(), typeOn[t]) << "type " << t;

    EXPECT_EQ (e.oversamplingBox.getText(), "off");
    EXPECT_EQ (e.oversamplingBox.getNumItems(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (e.oversamplingBox.getItemId (i), i + 1);

    // Each knob shows its parameter's default, in the parameter's range.
    const float defaults[] { 0.0f, 0.0f, 0.0f, 20.0f, 0.0f, 0.0f, 100.0f, -10.0f, 1.0f, 1.0f, 1.0f };

    // knob8 (index 7) is the only knob whose default is negative: -10, within its range of -81 to
    // 10.
    for (size_t i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ ((float) e.knobSliders[i]->getValue(), defaults[i]) << "knob " << i + 1;

    EXPECT_EQ (e.knobSliders[7]->getMinimum(), -81.0);
    EXPECT_EQ (e.knobSliders[7]->getMaximum(), 10.0);
}

TEST_F (EditorControls, KnobsHaveTheirNamesLooksAndNoTextBox)
{
    auto editor = openEditor();
    auto& e = *editor;

    // The names keep their mixed case (knob3, knob5 and knob6 in lower case) and must match
    // exactly.
    const char* names[] { "Knob1", "Knob2", "knob3", "Knob4", "knob5", "knob6", "Knob7", "Knob8", "Knob9", "Knob10", "Knob11" };
    juce::LookAndFeel* looks[] { &e.customLookAndFeel, &e.customLookAndFeel2b, &e.customLookAndFeel2b,
                                 &e.customLookAndFeel, &e.customLookAndFeel2b, &e.customLookAndFeel2b,
                                 &e.customLookAndFeel, &e.customLookAndFeel2, &e.customLookAndFeel3,
                                 &e.customLookAndFeel4, &e.customLookAndFeel4 };

    for (size_t i = 0; i < 11; ++i)
    {
        auto& knob = *e.knobSliders[i];
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (knob.getName(), names[i]);
        EXPECT_EQ (&knob.getLookAndFeel(), looks[i]);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // Knob2 alone has a text box height of 75 and every other knob has 100, although none
        // shows a text box.
        EXPECT_EQ (knob.getTextBoxHeight(), i == 1 ? 75 : 100);
    }

    EXPECT_EQ (&e.presetBox.getLookAndFeel(), &e.presetLookAndFeel);
    EXPECT_EQ (&e.oversamplingBox.getLookAndFeel(), &e.presetLookAndFeel);
    EXPECT_EQ (&e.tooltipWindow.getLookAndFeel(), &e.customLookAndFeelTT);
    // The tooltip window has no parent component, so it is not a child of the editor.
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), nullptr);
}

TEST_F (EditorControls, ClickingATypeButtonMovesTheRadioGroupAndTheParameters)
{
    auto editor = openEditor();
    auto& e = *editor;
    // The editor gets its full 1100 by 790 size and is made visible, so that getComponentAt can
    // find the button at the spot EditorLayout gives for it.
    editor->setSize (1100, 790);
    editor->setVisible (true);

    // The click reaches type C where it is drawn.
    EXPECT_EQ (editor->getComponentAt (EditorLayout::typeButtons[2].getCentre()), &e.typeButtons[2]);

    e.typeButtons[2].triggerClick();
    // The test waits for TypeC power to reach 1, then checks that the other three type parameters
    // went to 0.
    ASSERT_TRUE (pumpUntil ([&] { return parameter ("TypeC power") == 1.0f; }));

    EXPECT_EQ (parameter ("TypeA power"), 0.0f);
    EXPECT_EQ (parameter ("TypeB power"), 0.0f);
    EXPECT_EQ (parameter ("TypeD power"), 0.0f);
    EXPECT_FALSE (e.typeButtons[0].getToggleState());
    EXPECT_TRUE (e.typeButtons[2].getToggleState());

    // Clicking the type that is on leaves it on (once the click has been handled).
    e.typeButtons[2].triggerClick();
    // Once the second click has been handled, a radio button that was already on is still on, so
    // TypeC power stays at 1.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (parameter ("TypeC power"), 1.0f);
    EXPECT_TRUE (e.typeButtons[2].getToggleState());

    // A toggle flips its parameter.
    e.eqButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return parameter ("EqP power") == 0.0f; }));
    EXPECT_FALSE (e.eqButton.getToggleState());
}

TEST_F (EditorControls, AStateWithTwoTypesOnOpensWithTheLastOneOnly)
{
    // The host can leave two type parameters on at once; opening the editor keeps only the last
    // one, C, and sets A's parameter to 0.
    setParameterFromHost ("TypeA power", 1.0f);
    setParameterFromHost ("TypeC power", 1.0f);
    ASSERT_EQ (parameter ("TypeA power"), 1.0f);

    auto editor = openEditor();
    EXPECT_FALSE (editor->typeButtons[0].getToggleState());
    EXPECT_TRUE (editor->typeButtons[2].getToggleState());
    EXPECT_EQ (parameter ("TypeA power"), 0.0f);
    EXPECT_EQ (parameter ("TypeC power"), 1.0f);
}

TEST_F (EditorControls, AHostParameterChangeMovesItsControl)
{
    auto editor = openEditor();
    auto& e = *editor;

    // 0.5 of knob1's 0-to-24 range reads 12 on the slider, and 1.0 of knob8 reads its maximum of
    // 10.
    setParameterFromHost ("knob1", 0.5f);
    EXPECT_FLOAT_EQ ((float) e.knobSliders[0]->getValue(), 12.0f);

    setParameterFromHost ("knob8", 1.0f);
    EXPECT_FLOAT_EQ ((float) e.knobSliders[7]->getValue(), 10.0f);

    setParameterFromHost ("poweR power", 0.0f);
    EXPECT_FALSE (e.powerButton.getToggleState());

    // os at 1.0 selects the last of the four oversampling items, shown as "8x".
    setParameterFromHost ("os", 1.0f);
    EXPECT_EQ (e.oversamplingBox.getText(), "8x");

    setParameterFromHost ("TypeD power", 1.0f);
    EXPECT_TRUE (e.typeButtons[3].getToggleState());
    EXPECT_FALSE (e.typeButtons[0].getToggleState());

    // From another thread, as an automating host does: the control follows on the message thread.
    std::thread automation ([this] { setParameterFromHost ("knob7", 0.25f); });
    automation.join();
    EXPECT_TRUE (pumpUntil ([&] { return e.knobSliders[6]->getValue() == 25.0; }));
}

TEST_F (EditorControls, KnobsTurnByVerticalDragAndDoubleClickRestoresTheDefault)
{
    auto editor = openEditor();
    auto& knob = *editor->knobSliders[0];   // Drive, 0 to 24 dB
    const juce::Point<float> start (50.0f, 60.0f);

    knob.mouseDown (mouseEvent (knob, start, start));
    knob.mouseDrag (mouseEvent (knob, start.translated (40.0f, -125.0f), start, 1, true));   // up, and sideways
    knob.mouseUp (mouseEvent (knob, start.translated (40.0f, -125.0f), start, 1, true));

    EXPECT_NEAR (parameter ("knob1"), 12.0f, 0.11f);   // half of the 250-pixel drag for the full range

    knob.mouseDown (mouseEvent (knob, start, start));
    knob.mouseDrag (mouseEvent (knob, start.translated (200.0f, 0.0f), start, 1, true));   // sideways only
    knob.mouseUp (mouseEvent (knob, start.translated (200.0f, 0.0f), start, 1, true));
    // A sideways-only drag leaves the value where the first drag put it, because horizontal
    // movement does not turn the knob.
    EXPECT_NEAR (parameter ("knob1"), 12.0f, 0.11f);

    // A double click (click count 2) sets knob1 back to its default of 0.
    knob.mouseDoubleClick (mouseEvent (knob, start, start, 2));
    EXPECT_EQ (parameter ("knob1"), 0.0f);

    // Every knob returns to its parameter's default.
    for (size_t i = 0; i < 11; ++i)
    {
        const auto id = "knob" + juce::String ((int) i + 1);
        auto* p = processor->treeState->getParameter (id);
        // The return value must equal the parameter's default turned from 0-to-1 into the knob's
        // range.
        EXPECT_TRUE (editor->knobSliders[i]->isDoubleClickReturnEnabled()) << id;
        EXPECT_FLOAT_EQ ((float) editor->knobSliders[i]->getDoubleClickReturnValue(),
                         p->convertFrom0to1 (p->getDefaultValue())) << id;
    }
}

// Knob i turns parameter "knob" + i and no other: knobs 5 and 6, and 10 and 11, share their range
// and default, so only moving each one tells them apart.
TEST_F (EditorControls, EachKnobMovesItsOwnParameterOnly)
{
    auto editor = openEditor();
    juce::StringArray ids;

    for (auto* p : processor->getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID);

    // There are 19 parameters in all, 11 of them knobs; the rest must stay put while each knob
    // moves.
    ASSERT_EQ (ids.size(), 19);

    // Takes a snapshot of every parameter's value by ID, before and after each move.
    const auto values = [&]
    {
        std::map<juce::String, float> v;

        for (const auto& id : ids)
            v[id] = parameter (id.toRawUTF8());

        return v;
    };

    for (size_t i = 0; i < 11; ++i)
    {
        const auto id = "knob" + juce::String ((int) i + 1);
        SCOPED_TRACE (id);
        auto& knob = *editor->knobSliders[i];

        // To the far side of where it stands, as a drag would.
        const auto before = values();
        // This is the knob's place along its travel. The knob goes to 0.8 when it is below halfway
        // and to 0.2 otherwise, so its value always changes, and sendNotificationSync lets the
        // parameters be read straight afterwards.
        const auto position = knob.valueToProportionOfLength (knob.getValue());
        knob.setValue (knob.proportionOfLengthToValue (position < 0.5 ? 0.8 : 0.2), juce::sendNotificationSync);
        const auto after = values();

        for (const auto& [other, value] : after)
        {
            if (other == id)
                EXPECT_NEAR (value, knob.getValue(), 1.0e-4 * (knob.getMaximum() - knob.getMinimum()));
            else
                EXPECT_EQ (value, before.at (other)) << other;
        }

        EXPECT_NE (after.at (id), before.at (id));
    }
}

TEST_F (EditorControls, OnlyThePresetButtonsAndPowerPointAndNothingHasATooltip)
{
    auto editor = openEditor();
    auto& e = *editor;
    const std::vector<juce::Component*> pointing { &e.savePresetButton, &e.deletePresetButton, &e.previousPresetButton,
                                                   &e.nextPresetButton, &e.powerButton };

    for (auto* child : e.getChildren())
    {
        if (child == e.resizableCorner.get())
            continue;

        SCOPED_TRACE (child->getName());
        const auto shouldPoint = std::find (pointing.begin(), pointing.end(), child) != pointing.end();
        // Exactly the five listed components show the pointing hand, and every other child shows
        // the normal cursor.
        EXPECT_EQ (child->getMouseCursor() == juce::MouseCursor::PointingHandCursor, shouldPoint);

        if (! shouldPoint)
        {
            EXPECT_TRUE (child->getMouseCursor() == juce::MouseCursor::NormalCursor);
        }
    }

    // No tip anywhere in the window, so the tooltip window never shows one over it.
    std::function<void (juce::Component&)> checkTips = [&] (juce::Component& c)
    {
        // Every TooltipClient, at any depth of children, must return an empty tip.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        {
            EXPECT_TRUE (client->getTooltip().isEmpty()) << c.getName();
        }

        for (auto* child : c.getChildren())
            checkTips (*child);
    };

    checkTips (e);
}

TEST_F (EditorControls, ThePresetButtonsCarryTheirNamesAndHandlers)
{
    auto editor = openEditor();
    auto& e = *editor;

    struct Row { juce::Button* button; const char* name; };

    for (const auto& row : { Row { &e.savePresetButton, "Save Button" }, Row { &e.deletePresetButton, "Delete Button" },
                             Row { &e.previousPresetButton, "Previous Preset Button" },
                             Row { &e.nextPresetButton, "Next Preset Button" },
                             Row { &e.powerButton, "poweR Button" }, Row { &e.compButton, "ComP Button" },
                             Row { &e.eqButton, "EqP Button" }, Row { &e.typeButtons[0], "TypeA Button" },
                             Row { &e.typeButtons[1], "TypeB Button" }, Row { &e.typeButtons[2], "TypeC Button" },
                             Row { &e.typeButtons[3], "TypeD Button" } })
        EXPECT_EQ (row.button->getName(), row.name);

    // The oversampling box is the one control checked to have no name.
    EXPECT_TRUE (e.oversamplingBox.getName().isEmpty());

    // The four preset buttons act through onClick and carry a valid image, while the power, comp,
    // eq and type buttons have no onClick at all.
    for (auto* b : { &e.savePresetButton, &e.deletePresetButton, &e.previousPresetButton, &e.nextPresetButton })
    {
        EXPECT_TRUE ((bool) b->onClick) << b->getName();
        EXPECT_TRUE (b->buttonImage.isValid()) << b->getName();
    }

    for (auto* b : { &e.powerButton, &e.compButton, &e.eqButton })
        EXPECT_FALSE ((bool) b->onClick) << b->getName();

    for (auto& b : e.typeButtons)
    {
        // The type buttons share radio group 42 and toggle on click, which lets one click turn the
        // others off.
        EXPECT_EQ (b.getRadioGroupId(), 42);
        EXPECT_TRUE (b.getClickingTogglesState());
        EXPECT_FALSE ((bool) b.onClick);
    }

    // Next over the folder's only preset ("Default") selects it; the selector loads it.
    e.nextPresetButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return e.presetBox.getText() == "Default"; }));
}

// Each preset button runs its own handler when clicked: previous and next step through the
// list, delete removes the selected file, save writes the file the dialog names.
TEST_F (EditorControls, EachPresetButtonRunsItsOwnHandler)
{
    // Presets A, B and C are saved with knob1 at 1, 2 and 3; convertTo0to1 turns each value into
    // the 0-to-1 form that setParameterFromHost takes.
    auto& store = *processor->presetManager;
    const auto folder = store.presetDirectory;
    const auto drive = [this] { return parameter ("knob1"); };

    for (const auto& [name, value] : { std::pair<const char*, float> { "A", 1.0f }, { "B", 2.0f }, { "C", 3.0f } })
    {
        setParameterFromHost ("knob1", processor->treeState->getParameter ("knob1")->convertTo0to1 (value));
        store.savePresetInternal (nullptr, folder.getChildFile (juce::String (name) + ".rcp"));
    }

    auto editor = openEditor();
    auto& e = *editor;
    auto& box = e.presetBox;
    // With the folder's Default preset, the box lists A, B, C and Default in that order, so index
    // 1 is B.
    ASSERT_EQ (box.getNumItems(), 4);   // A, B, C, Default
    ASSERT_EQ (box.getItemText (1), "B");

    // Selecting B loads it at once and puts knob1 at 2 before any button is clicked.
    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (drive(), 2.0f);

    e.previousPresetButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "A" && drive() == 1.0f; }));

    e.nextPresetButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "B" && drive() == 2.0f; }));

    e.deletePresetButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return ! folder.getChildFile ("B.rcp").exists(); }));
    // After the delete nothing is selected (index -1) and the list is down to three items.
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (box.getNumItems(), 3);

    // chooseSaveFile is replaced so that the save handler gets Saved.rcp without a dialog; the box
    // then shows the new preset and lists four again.
    store.chooseSaveFile = [&] (const juce::File&, const juce::String&) { return folder.getChildFile ("Saved.rcp"); };
    e.savePresetButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return folder.getChildFile ("Saved.rcp").existsAsFile() && box.getText() == "Saved"; }));
    EXPECT_EQ (box.getNumItems(), 4);
}

TEST_F (EditorControls, TheMetersPollTheProcessorsValues)
{
    auto editor = openEditor();
    EXPECT_EQ (&editor->gainReductionMeter.value, &processor->gainReductionValue);
    // There are 129 frames, each 126 pixels high in one vertical film strip, so the strip is 129 *
    // 126 = 16254 pixels tall; the timer polls every 33 ms.
    EXPECT_EQ (editor->gainReductionMeter.numFrames, 129);
    EXPECT_EQ (editor->gainReductionMeter.filmStrip.getHeight(), 129 * 126);
    EXPECT_TRUE (editor->gainReductionMeter.isTimerRunning());
    EXPECT_EQ (editor->gainReductionMeter.getTimerInterval(), 33);
    // The level meter reads elements 2 and 3 of the processor's meterLevels as its left and right
    // levels.
    EXPECT_EQ (&editor->levelMeter.leftLevel, &processor->meterLevels[2]);
    EXPECT_EQ (&editor->levelMeter.rightLevel, &processor->meterLevels[3]);
}
