#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorSpine, FixedAnswers)
{
    GuipluginAudioProcessor p;

    EXPECT_EQ (p.getName(), "TarrockV2");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (int index : { -1, 0, 1, 7 })
        EXPECT_EQ (p.getProgramName (index), juce::String());

    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), juce::String());
}

TEST (ProcessorSpine, StartsWithDefaultBusesAndSharedValuesAtRest)
{
    GuipluginAudioProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());

    EXPECT_EQ (p.gainReductionValue.load(), NeedleCurve::atNoReduction());   // no reduction
    for (auto& level : p.meterLevels)
        EXPECT_EQ (level.value.load(), 0.0f);

    EXPECT_TRUE (p.mainPowerOn);
    EXPECT_TRUE (p.compressorOn);
    EXPECT_TRUE (p.eqOn);
    EXPECT_EQ (p.lastOversamplingIndex, -1);
    EXPECT_EQ (p.oversamplingChoices, juce::StringArray ({ "off", "2x", "4x", "8x" }));
}

struct LayoutCase
{
    const char* description;
    std::vector<Set> inputs, outputs;
    bool accepted;
};

TEST (ProcessorSpine, BusLayoutTable)
{
    const LayoutCase cases[] {
        { "stereo in, stereo out",   { Set::stereo() },   { Set::stereo() }, true },
        { "mono in, mono out",       { Set::mono() },     { Set::mono() },   true },
        { "mono in, stereo out",     { Set::mono() },     { Set::stereo() }, false },
        { "stereo in, mono out",     { Set::stereo() },   { Set::mono() },   false },
        { "no input bus, stereo out", {},                 { Set::stereo() }, false },
        { "disabled input, stereo out", { Set::disabled() }, { Set::stereo() }, false },
        { "disabled input and output", { Set::disabled() }, { Set::disabled() }, false },
        { "LCR in and out",          { Set::createLCR() }, { Set::createLCR() }, false },
        { "quad in and out",         { Set::quadraphonic() }, { Set::quadraphonic() }, false },
        { "5.1 in and out",          { Set::create5point1() }, { Set::create5point1() }, false },
        { "no buses at all",         {},                  {},                false },
        // Only the main buses count: extra buses are not looked at.
        { "stereo main with a mono side bus", { Set::stereo(), Set::mono() }, { Set::stereo() }, true },
    };

    GuipluginAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.description;
    }
}

// A host may make and destroy the processor on a thread of its own while the message thread runs
// (the LV2 wrapper does). The parameter state's timer, on the message thread, reads the state and
// the parameters: the processor must not be freed under a callback of it. Here the callback
// waits inside (a listener of the state tree) to see whether the destruction goes on meanwhile;
// it gives up after a while, since with the message thread held the destruction waits for it.
TEST (ProcessorSpine, IsNotFreedUnderACallbackOfItsStateOnTheMessageThread)
{
    struct CallbackWatch : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            if (entered.exchange (true))
                return;

            const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 2000.0;

            while (! destroyed && juce::Time::getMillisecondCounterHiRes() < giveUp)
                juce::Thread::sleep (5);

            destroyedMeanwhile = destroyed.load();
        }

        std::atomic<bool> entered { false }, destroyed { false }, destroyedMeanwhile { false };
    };

    CallbackWatch watch;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::atomic<bool> made { false };

    std::thread host ([&]
    {
        processor = std::make_unique<GuipluginAudioProcessor>();
        processor->treeState->state.addListener (&watch);
        made = true;

        // Destroyed once the state's timer is inside a callback on the message thread.
        waitUntil ([&] { return watch.entered.load(); }, [] { juce::Thread::sleep (1); });
        processor.reset();
        watch.destroyed = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return made.load(); }));
    processor->getParameters()[0]->setValueNotifyingHost (0.5f);   // the timer copies it into the tree
    EXPECT_TRUE (pumpUntil ([&] { return watch.destroyed.load(); }));
    host.join();

    EXPECT_TRUE (watch.entered);
    EXPECT_FALSE (watch.destroyedMeanwhile);
}
} // namespace
