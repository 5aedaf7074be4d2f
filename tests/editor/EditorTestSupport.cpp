/*
 * Holds the helpers behind the editor tests: the table of placed children with their design
 * rectangles, a thread that drives processBlock as a host's audio thread would, and a builder of
 * left-button mouse events. AudioThread prepares the processor before its thread starts and, when
 * destroyed, stops the loop, joins, then releases, so processBlock never runs on an unprepared or
 * released processor.
 */
#include "EditorTestSupport.h"

#include <cmath>

namespace editortest
{

// The window tests assert exactly 26 entries, so adding or removing a placed child means changing
// both this table and that count.
std::vector<PlacedChild> placedChildren (GuipluginAudioProcessorEditor& e)
{
    // The panel's base rectangles as the artwork was drawn for them, written out here rather
    // than read from the window's own table, so that a slip in that table shows.
    return {
        { e.knobSliders[0].get(),  { 373, 572, 100, 100 }, "Knob1" },
        { e.knobSliders[1].get(),  { 33, 378, 167, 167 },  "Knob2" },
        { e.knobSliders[3].get(),  { 790, 558, 100, 100 }, "Knob4" },
        { e.knobSliders[2].get(),  { 712, 365, 167, 167 }, "knob3" },
        { e.knobSliders[4].get(),  { 828, 207, 167, 167 }, "knob5" },
        { e.knobSliders[5].get(),  { 901, 378, 167, 167 }, "knob6" },
        { e.knobSliders[6].get(),  { 500, 585, 100, 100 }, "Knob7" },
        { e.knobSliders[7].get(),  { 626, 572, 100, 100 }, "Knob8" },
        { e.knobSliders[8].get(),  { 211, 558, 100, 100 }, "Knob9" },
        { e.knobSliders[9].get(),  { 108, 207, 167, 167 }, "Knob10" },
        { e.knobSliders[10].get(), { 223, 365, 167, 167 }, "Knob11" },
        { &e.presetBox,            { 243, 739, 245, 30 },  "presetBox" },
        { &e.savePresetButton,     { 553, 745, 21, 42 },   "save" },
        { &e.deletePresetButton,   { 631, 745, 21, 42 },   "delete" },
        { &e.previousPresetButton, { 481, 744, 21, 42 },   "previous" },
        { &e.nextPresetButton,     { 503, 744, 21, 42 },   "next" },
        { &e.eqButton,             { 729, 266, 49, 52 },   "EQ" },
        { &e.powerButton,          { 68, 552, 96, 98 },    "power" },
        { &e.compButton,           { 323, 266, 49, 52 },   "comp" },
        { &e.typeButtons[0],       { 387, 510, 100, 78 },  "type A" },
        { &e.typeButtons[1],       { 462, 520, 100, 78 },  "type B" },
        { &e.typeButtons[2],       { 539, 520, 100, 78 },  "type C" },
        { &e.typeButtons[3],       { 613, 510, 100, 78 },  "type D" },
        { &e.gainReductionMeter,   { 425, 235, 250, 126 }, "gain reduction" },
        { &e.levelMeter,           { 495, 355, 110, 110 }, "level meter" },
        { &e.oversamplingBox,      { 833, 744, 75, 21 },   "oversampling" },
    };
}

AudioThread::AudioThread (GuipluginAudioProcessor& p) : processor (p)
{
    // Prepared before the thread exists, so the first processBlock already sees 48 kHz and
    // 256-sample blocks.
    processor.prepareToPlay (48000.0, 256);
    thread = std::thread ([this] { run(); });
}

AudioThread::~AudioThread()
{
    // The loop checks this flag only between blocks, so the block in progress finishes first.
    running = false;
    thread.join();
    // Runs only after join, once the last processBlock has returned.
    processor.releaseResources();
}

void AudioThread::run()
{
    // Two channels of 256 samples, matching the block size given to prepareToPlay.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Kept across blocks so the signal runs on without a jump at block edges.
    double phase = 0.0;

    while (running)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.05)
        {
            // Phase grows 0.05 per sample, a period of about 126 samples, under a slow envelope of
            // about 125,700 samples peaking at 0.9.
            const auto x = (float) (0.9 * std::sin (phase) * std::sin (phase * 0.001));
            buffer.setSample (0, i, x);
            // The right channel is the left one inverted.
            buffer.setSample (1, i, -x);
        }

        processor.processBlock (buffer, midi);
        // Counted after each finished block, so a wait for 20 blocks means 20 whole calls ran.
        ++blocks;
        std::this_thread::yield();
    }
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> mouseDownPosition, int numberOfClicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both event and originator, so position is in its own coordinates; one
    // timestamp serves as event time and mouse-down time.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             mouseDownPosition, now, numberOfClicks, dragged);
}

} // namespace editortest
