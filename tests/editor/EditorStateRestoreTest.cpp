#include "EditorTestSupport.h"
#include "tests/processor/StateTestSupport.h"

#include <vector>

using namespace editortest;

namespace
{
/** A state as a host saved it: its bytes, and the preset name and the parameter values that a
    processor holds after restoring them. */
struct HostState
{
    juce::String name;
    std::map<std::string, float> values;
    juce::MemoryBlock bytes;
};

HostState makeHostState (const juce::String& name, const std::map<std::string, float>& values)
{
    GuipluginAudioProcessor source;
    StateTestSupport::setValues (source, values);
    source.treeState->state.setProperty (source.presetManager->currentPresetId, name, nullptr);
    source.treeState->state.setProperty (source.presetManager->presetModifiedId, false, nullptr);
    return { name, StateTestSupport::valuesOf (source), StateTestSupport::stateOf (source) };
}

void restoreFromAnotherThread (GuipluginAudioProcessor& processor, const HostState& state)
{
    std::thread ([&] { StateTestSupport::restore (processor, state.bytes); }).join();
}

/** Restores the given states in turn, from a thread of its own, as a host restores sessions
    (its undo, its own preset menu), until destroyed. */
class RestoreThread
{
public:
    RestoreThread (GuipluginAudioProcessor& p, const std::vector<HostState>& statesToRestore)
        : processor (p), states (statesToRestore)
    {
        thread = std::thread ([this] { run(); });
    }

    ~RestoreThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> restores { 0 };

private:
    void run()
    {
        for (size_t i = 0; running; ++i)
        {
            StateTestSupport::restore (processor, states[i % states.size()].bytes);
            ++restores;
            std::this_thread::yield();
        }
    }

    GuipluginAudioProcessor& processor;
    const std::vector<HostState>& states;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Turns a knob of the window back and forth on the message thread, as a user's drag does. */
class KnobTurner : private juce::Timer
{
public:
    explicit KnobTurner (juce::Slider& s) : slider (s) { startTimer (10); }
    ~KnobTurner() override { stopTimer(); }

private:
    void timerCallback() override
    {
        const auto range = slider.getRange();
        step = (step + 1) % 8;
        slider.setValue (range.getStart() + range.getLength() * step / 8.0, juce::sendNotificationSync);
    }

    juce::Slider& slider;
    int step = 0;
};
} // namespace

using EditorStateRestore = EditorTest;

// Hosts restore a session from a thread of their own while the window is open and audio runs
// (pluginval does). For a few seconds the restoring thread, the audio thread and the window on the
// message thread work side by side, while the user turns a knob (the state object's timer then
// copies its parameter into the tree, on the message thread, as the restores replace the tree).
// Then the processor holds, and the preset selector shows, the state restored last, and the
// window closes cleanly.
TEST_F (EditorStateRestore, HostRestoresFromItsOwnThreadWhileTheWindowIsOpenAndAudioRuns)
{
    // Two states that differ in their names and in every parameter but two of the tape types.
    auto typeD = StateTestSupport::nonDefaults();
    typeD["TypeB power"] = typeD["TypeC power"] = 0.0f;

    const std::vector<HostState> states { makeHostState ("Host A", StateTestSupport::defaults()),
                                          makeHostState ("Host B", typeD) };

    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    AudioThread audio (*processor);

    auto* editor = dynamic_cast<GuipluginAudioProcessorEditor*> (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    {
        RestoreThread restorer (*processor, states);
        KnobTurner user (*editor->knobSliders[1]);

        // A few seconds, and however slow the machine, some restores and blocks in that time.
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (pumpUntil ([&]
        {
            return juce::Time::getMillisecondCounter() - start >= 3000
                && restorer.restores >= 20 && audio.blocks >= 20;
        }, 120000)) << restorer.restores << " restores, " << audio.blocks << " blocks";
    }

    // The window follows each restore on the message thread; where the tape type changed, its
    // radio group turns the previous type's button off, which sets that type's parameter, and
    // with restores back to back that can come after the next restore. Once all of that has run,
    // the host restores once more.
    EXPECT_TRUE (deliverPostedMessages());
    const auto& last = states.back();
    restoreFromAnotherThread (*processor, last);

    EXPECT_EQ (StateTestSupport::valuesOf (*processor), last.values);
    EXPECT_EQ (StateTestSupport::currentPreset (*processor), last.name);

    auto& box = editor->presetBox;
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == last.name; }))
        << "shows \"" << box.getText() << "\", restored \"" << last.name << "\"";

    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (StateTestSupport::valuesOf (*processor), last.values);

    processor->editorBeingDeleted (editor);   // as the format wrappers do before deleting it
    delete editor;
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);

    // Whatever the window left queued runs now, with the window gone.
    EXPECT_TRUE (deliverPostedMessages());
}
