/*
 * Checks how the processor hands its state to a host and takes it back. A save must give exactly
 * the state tree's value-tree stream, and a restore from another thread must replace the tree
 * while the preset manager's stateLock is held. Malformed or over-limit bytes must leave both the
 * saved bytes and every parameter as they were. Any tree that reads as valid replaces the state
 * and leaves parameters it doesn't mention at their current values. StateTreeReader::read must
 * also agree with juce::ValueTree::readFromData on every stream within its depth and element
 * limits.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "processor/StateTreeReader.h"

#include <functional>
#include <optional>
#include <thread>

namespace
{
using namespace StateTestSupport;

// Ids of the state tree's PARAM children in the order the saved tree lists them. This is byte
// order of the ids, with upper case before lower case and knob10 and knob11 before knob2, not the
// host order of the parameters.
const char* const childOrder[] { "ComP power", "EqP power", "TypeA power", "TypeB power",
                                 "TypeC power", "TypeD power", "knob1", "knob10", "knob11",
                                 "knob2", "knob3", "knob4", "knob5", "knob6", "knob7", "knob8",
                                 "knob9", "os", "poweR power" };

// Writes value-tree stream pieces by hand, for streams that writeToStream never produces.
struct StreamBuilder
{
    juce::MemoryOutputStream out;

    // Writes the string's UTF-8 bytes followed by a zero byte, which is how a type or property
    // name appears in the stream.
    StreamBuilder& text (const char* s)             { out.writeString (s); return *this; }
    // Writes n in the stream's compressed integer form, used for property, child and length
    // counts. Negative and huge values go through unchanged, so a test can claim counts that no
    // real tree has.
    StreamBuilder& count (int n)                    { out.writeCompressedInt (n); return *this; }
    // Writes each value as one raw byte, so values above 127 and bytes that break UTF-8 or a
    // count's encoding can be placed by hand.
    StreamBuilder& bytes (std::initializer_list<int> values)
    {
        for (auto v : values)
            out.writeByte ((char) v);
        return *this;
    }

    juce::MemoryBlock block() const                 { return out.getMemoryBlock(); }
};

// Serialises a tree the way the processor's saved state is expected to look, so it serves both as
// expected output and as restore input.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Builds a chain of depth trees of type T, each the only child of the one above. Depth 3 gives
// root, child and grandchild, and depth 1 or less gives only the root.
juce::ValueTree nestedTree (int depth)
{
    juce::ValueTree root ("T");
    auto leaf = root;

    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree child ("T");
        leaf.appendChild (child, nullptr);
        leaf = child;
    }

    return root;
}

// Writes the stream of a depth-level chain directly, without building the trees. For depth 3 it
// writes T,0,1 twice (no properties, one child) and then T,0,0 for the leaf, which lets a test
// reach 100000 levels cheaply.
juce::MemoryBlock nestedStream (int depth)
{
    StreamBuilder b;

    for (int i = 1; i < depth; ++i)
        b.text ("T").count (0).count (1);

    return b.text ("T").count (0).count (0).block();
}

// Writes a root T with one property p whose value opens depth nested arrays one after another. The
// stream stops after the last header, so nothing closes them.
juce::MemoryBlock nestedArrayStream (int depth)
{
    StreamBuilder b;
    b.text ("T").count (1).text ("p");

    for (int i = 0; i < depth; ++i)
        b.count (0x7fff).bytes ({ 7 }).count (1); // each array holds one array

    return b.block();
}

//==============================================================================
TEST (HostState, StartsAsTheDefaultTreeWithThePresetProperties)
{
    removePresetFolders();
    GuipluginAudioProcessor p;
    const auto block = stateOf (p);

    // Nothing precedes or follows the tree.
    EXPECT_EQ (block, bytesOf (p.treeState->state));

    const auto tree = parse (block);
    EXPECT_EQ (tree.getType().toString(), "TarrockV3");
    // Both properties are checked by position as well as by name, so their order in the stream is
    // part of what is tested.
    ASSERT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
    EXPECT_EQ (tree.getPropertyName (1).toString(), "Preset_Has_Been_Modified");
    EXPECT_TRUE (tree.getProperty ("Preset_Has_Been_Modified").isBool());
    EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));

    // One PARAM child per parameter, 19 in all, each holding its id and its default in parameter
    // units, compared as exact floats.
    ASSERT_EQ (tree.getNumChildren(), 19);

    for (int i = 0; i < 19; ++i)
    {
        const auto child = tree.getChild (i);
        SCOPED_TRACE (childOrder[i]);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (child.getProperty ("id").toString(), childOrder[i]);
        EXPECT_EQ ((float) child.getProperty ("value"), defaults().at (childOrder[i]));
    }
}

TEST (HostState, RoundTripRestoresEveryParameterAndBothProperties)
{
    GuipluginAudioProcessor source;
    // Every parameter and both preset properties are moved off their defaults, so a restore that
    // drops any of them shows up.
    setValues (source, nonDefaults());
    source.treeState->state.setProperty (source.presetManager->currentPresetId, "Bright", nullptr);
    source.treeState->state.setProperty (source.presetManager->presetModifiedId, true, nullptr);
    const auto saved = stateOf (source);

    GuipluginAudioProcessor target;
    restore (target, saved);

    EXPECT_EQ (valuesOf (target), heldNonDefaults());

    EXPECT_EQ (currentPreset (target), "Bright");
    EXPECT_EQ (presetModified (target), juce::var (true));
    // Saving the restored processor gives the same bytes as the source, so the restore keeps
    // property and child order as well as the values.
    EXPECT_EQ (stateOf (target), saved);
}

TEST (HostState, SaveRightAfterAChangeHoldsTheNewValues)
{
    // No message loop runs here, so the state object's own timer never copies the values.
    GuipluginAudioProcessor source;
    for (const auto& [id, v] : nonDefaults())
        setValue (source, id, v);

    // The block is taken straight after the setValue calls, so this passes only if saving picks up
    // the parameter values itself.
    GuipluginAudioProcessor target;
    restore (target, stateOf (source));
    EXPECT_EQ (valuesOf (target), heldNonDefaults());
}

TEST (HostState, ReplacesTheWholeContentOfALargerBlock)
{
    GuipluginAudioProcessor p;
    const auto fresh = stateOf (p);

    // A block ten times the size of a fresh save, filled with 0xab. Leftover or appended bytes
    // would show up, because the expectation is the exact fresh block, size included.
    juce::MemoryBlock block (fresh.getSize() * 10);
    block.fillWith (0xab);
    p.getStateInformation (block);

    EXPECT_EQ (block, fresh);
}

TEST (HostState, ARestoreFromAnotherThreadReplacesTheTreeWithTheStoresLockHeld)
{
    // The state tree tells its listeners of the replacement while the restoring thread replaces
    // it: held there until the message thread has tried the lock.
    struct Replacement : juce::ValueTree::Listener
    {
        // Runs on the host thread during the restore. It signals that it is inside, then blocks
        // for up to 10 seconds so the main thread can probe the lock while the replacement is
        // under way.
        void valueTreeRedirected (juce::ValueTree&) override
        {
            inside.signal();
            checked.wait (10000);
        }

        juce::WaitableEvent inside, checked;
    };

    GuipluginAudioProcessor source, p;
    setValues (source, nonDefaults());
    const auto saved = stateOf (source);

    Replacement replacement;
    p.treeState->state.addListener (&replacement);
    // Restores on a separate thread acting as the host, which leaves the main thread free to probe
    // the lock.
    std::thread host ([&] { restore (p, saved); });

    const auto entered = replacement.inside.wait (10000);
    // tryEnter fails only if the restoring thread holds stateLock while it is inside the
    // replacement. If it succeeds, the lock is released at once so the restore can still finish.
    const auto lockedOut = ! p.presetManager->stateLock.tryEnter();

    if (! lockedOut)
        p.presetManager->stateLock.exit();

    // Releases the listener. Without this, the host thread would sit out the full 10-second wait
    // before join returns.
    replacement.checked.signal();
    host.join();
    p.treeState->state.removeListener (&replacement);

    EXPECT_TRUE (entered);
    EXPECT_TRUE (lockedOut);
    EXPECT_EQ (valuesOf (p), heldNonDefaults());

    // Once the restore is done, the lock is free again.
    ASSERT_TRUE (p.presetManager->stateLock.tryEnter());
    p.presetManager->stateLock.exit();
}

//==============================================================================
struct IgnoredCase
{
    const char* description;
    // Builds the block when the case runs, so each case makes its own processor or stream.
    std::function<juce::MemoryBlock()> bytes;
    std::optional<int> sizeOverride {}; // instead of the block's size
    // When set, setStateInformation gets a null pointer while the size still claims 16 bytes.
    bool nullData = false;
};

TEST (HostState, BytesThatDoNotReadAsAValidTreeChangeNothing)
{
    // Each case is truncated, malformed or beyond StateTreeReader's limits. Cases without a size
    // override pass the block's own size.
    const IgnoredCase cases[] {
        { "zero bytes", [] { GuipluginAudioProcessor other; return stateOf (other); }, 0 },
        { "negative byte count", [] { GuipluginAudioProcessor other; return stateOf (other); }, -16 },
        { "no data", [] { return juce::MemoryBlock (16, true); }, 16, true },
        { "empty type name", [] { return StreamBuilder().bytes ({ 0, 1, 2, 3 }).block(); } },
        { "type without terminator", [] { return StreamBuilder().bytes ({ 'T', 'a', 'r' }).block(); } },
        { "truncated state", [] {
              GuipluginAudioProcessor other;
              const auto full = stateOf (other);
              // Half of a complete saved state, so the stream ends in the middle of the tree.
              return juce::MemoryBlock (full.getData(), full.getSize() / 2); } },
        { "absurd child count", [] { return StreamBuilder().text ("T").count (0).count (0x7fffffff).block(); } },
        { "absurd property count", [] { return StreamBuilder().text ("T").count (0x7fffffff).block(); } },
        { "absurd string length", [] {
              // Claims a value length of 0x7fffffff for property p but supplies only a few bytes
              // after it.
              return StreamBuilder().text ("T").count (1).text ("p").count (0x7fffffff).bytes ({ 5, 'a', 0 }).count (0).block(); } },
        { "absurd binary length", [] {
              return StreamBuilder().text ("T").count (1).text ("p").count (0x7fffffff).bytes ({ 8, 1, 2 }).count (0).block(); } },
        { "absurd array length", [] {
              return StreamBuilder().text ("T").count (1).text ("p").count (6).bytes ({ 7 }).count (0x7fffffff).count (0).block(); } },
        { "type name not UTF-8", [] { return StreamBuilder().bytes ({ 'T', 0xf0, 0 }).count (0).count (0).block(); } },
        { "overlong property name", [] { return StreamBuilder().text ("T").count (1).bytes ({ 0xc1, 0x81, 0 }).count (0).count (0).block(); } },
        { "unnegatable count", [] { return StreamBuilder().text ("T").bytes ({ 0x84, 0, 0, 0, 0x80 }).count (0).block(); } },
        { "deeply nested trees", [] { return nestedStream (100000); } },
        { "deeply nested arrays", [] { return nestedArrayStream (100000); } },
        { "nesting one level too deep", [] { return bytesOf (nestedTree (StateTreeReader::maxDepth + 1)); } },
        { "too many elements", [] {
              // The root plus maxElements children makes maxElements + 1 trees, one over
              // maxElements.
              juce::ValueTree root ("T");
              for (int i = 0; i < StateTreeReader::maxElements; ++i)
                  root.appendChild (juce::ValueTree ("c"), nullptr);
              return bytesOf (root); } },
    };

    GuipluginAudioProcessor p;
    // Non-default values make any partial restore visible. before holds the exact saved bytes that
    // every case must leave in place.
    setValues (p, nonDefaults());
    const auto before = stateOf (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto block = c.bytes();
        // Passes null for nullData cases and the override, when there is one, as the size, so zero
        // and negative counts reach setStateInformation unchanged.
        p.setStateInformation (c.nullData ? nullptr : block.getData(), c.sizeOverride.value_or ((int) block.getSize()));

        // Checked both as saved bytes, which cover the type and the preset properties, and as the
        // parameters' live values.
        EXPECT_EQ (stateOf (p), before);
        EXPECT_EQ (valuesOf (p), heldNonDefaults());
    }
}

//==============================================================================
struct AcceptedCase
{
    const char* description;
    // Receives a copy of a fresh processor's state tree, from which each case derives its stream.
    std::function<juce::MemoryBlock (const juce::ValueTree& defaultState)> bytes;
    const char* expectedType;
    std::map<std::string, float> expectedChanges; // parameters not named keep their values
};

// Copies the default tree and lets change edit its knob8 child. The child handle refers into the
// copy, so the edit lands in the serialised tree while defaultState stays untouched.
juce::MemoryBlock withKnob8 (const juce::ValueTree& defaultState, std::function<void (juce::ValueTree&)> change)
{
    auto tree = defaultState.createCopy();
    auto knob8 = tree.getChildWithProperty ("id", "knob8");
    change (knob8);
    return bytesOf (tree);
}

juce::MemoryBlock withKnob8Value (const juce::ValueTree& defaultState, const juce::var& value)
{
    return withKnob8 (defaultState, [value] (auto& c) { c.setProperty ("value", value, nullptr); });
}

// All defaults except id, so that parameter is expected to keep the non-default value set before
// the restore.
std::map<std::string, float> defaultsExcept (const std::string& id)
{
    auto values = defaults();
    values.erase (id);
    return values;
}

std::map<std::string, float> defaultsWithKnob8 (float knob8)
{
    auto values = defaults();
    values["knob8"] = knob8;
    return values;
}

TEST (HostState, AnyValidTreeReplacesTheStateAndKeepsParametersItLacks)
{
    // Each case gives the type the state tree must take on and the parameter values it sets. Every
    // other parameter stays at its non-default value.
    const AcceptedCase cases[] {
        { "complete default state", [] (auto& d) { return bytesOf (d); }, "TarrockV3", defaults() },
        { "trailing bytes", [] (auto& d) {
              auto block = bytesOf (d);
              // Nine bytes after a complete tree are ignored, since the restore reads one tree and
              // stops.
              block.append ("\x01\x02garbage", 9);
              return block; }, "TarrockV3", defaults() },
        { "another type with one parameter", [] (auto&) {
              // A root of another type holding only knob1: the type is adopted, knob1 becomes 12
              // and the other 18 parameters keep their values.
              juce::ValueTree tree ("Foreign");
              tree.appendChild (juce::ValueTree ("PARAM", { { "id", "knob1" }, { "value", 12.0 } }), nullptr);
              return bytesOf (tree); }, "Foreign", { { "knob1", 12.0f } } },
        { "no knob8 child", [] (auto& d) {
              auto tree = d.createCopy();
              // Without a knob8 child, knob8 keeps its current value while every other parameter
              // returns to its default.
              tree.removeChild (tree.getChildWithProperty ("id", "knob8"), nullptr);
              return bytesOf (tree); }, "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 child without value", [] (auto& d) {
              // A knob8 child with no value property resets knob8 to its default, unlike the
              // unreadable values below, which keep the current value.
              return withKnob8 (d, [] (auto& c) { c.removeProperty ("value", nullptr); }); }, "TarrockV3", defaults() },
        { "knob8 value as text", [] (auto& d) { return withKnob8Value (d, "-30"); }, "TarrockV3", defaultsWithKnob8 (-30.0f) },
        { "knob8 value as text with spaces and an exponent", [] (auto& d) { return withKnob8Value (d, " -2.5e1\n"); },
          "TarrockV3", defaultsWithKnob8 (-25.0f) },
        { "knob8 value as an int", [] (auto& d) { return withKnob8Value (d, 5); }, "TarrockV3", defaultsWithKnob8 (5.0f) },
        // Values that are no number keep the current value (the framework would read 0 or NaN).
        { "knob8 value not a number", [] (auto& d) { return withKnob8Value (d, std::nan ("")); },
          "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as text that is no number", [] (auto& d) { return withKnob8Value (d, "abc"); },
          "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as a number followed by text", [] (auto& d) { return withKnob8Value (d, "-5 dB"); },
          "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as empty text", [] (auto& d) { return withKnob8Value (d, ""); }, "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as a number followed by a byte that is no UTF-8", [] (auto& d) {
              const char text[] { '-', '5', (char) 0x81, ' ', 0 };
              return withKnob8Value (d, juce::String (juce::CharPointer_UTF8 (text))); }, "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as the text nan", [] (auto& d) { return withKnob8Value (d, "nan"); }, "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as binary data", [] (auto& d) { return withKnob8Value (d, juce::MemoryBlock ("\x40\x00", 2)); },
          "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value as an array", [] (auto& d) { return withKnob8Value (d, juce::Array<juce::var> { -5.0 }); },
          "TarrockV3", defaultsExcept ("knob8") },
        { "knob8 value empty", [] (auto& d) { return withKnob8Value (d, juce::var()); }, "TarrockV3", defaultsExcept ("knob8") },
        // An "id" that is no text names no parameter (this one reads as text only through the
        // framework's conversion of a NaN).
        { "knob8 id not a number", [] (auto& d) {
              return withKnob8 (d, [] (auto& c) { c.setProperty ("id", std::nan (""), nullptr); }); },
          "TarrockV3", defaultsExcept ("knob8") },
    };

    GuipluginAudioProcessor fresh;
    // A copy of a fresh processor's tree, so every case starts from the same default state.
    const auto defaultState = fresh.treeState->state.createCopy();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A new processor for each case, set to non-default values so that kept and replaced
        // parameters can be told apart.
        GuipluginAudioProcessor p;
        setValues (p, nonDefaults());

        restore (p, c.bytes (defaultState));

        EXPECT_EQ (p.treeState->state.getType().toString(), c.expectedType);

        // Starts from the values set before the restore and overlays the ones the case changes.
        auto expectedValues = heldNonDefaults();

        for (const auto& [id, v] : held (c.expectedChanges))
            expectedValues[id] = v;

        EXPECT_EQ (valuesOf (p), expectedValues);

        // Every parameter, including those the stream lacked, must end up as a child of the
        // restored tree holding its current value. The ASSERT stops the test at the first missing
        // child.
        for (const auto& [id, expected] : expectedValues)
        {
            // The tree holds a child with the parameter's value.
            const auto child = p.treeState->state.getChildWithProperty ("id", juce::String (id));
            ASSERT_TRUE (child.isValid()) << id;

            EXPECT_EQ ((float) child.getProperty ("value"), expected) << id;
        }
    }
}

// Streams within the limits read exactly as the framework reads them, odd ones included.
TEST (HostState, ReaderAgreesWithTheFrameworkWithinItsLimits)
{
    // A root with one property of each value kind, a nested array and a property name in
    // multi-byte UTF-8, with a chain below it that reaches the deepest nesting allowed.
    juce::ValueTree everyKind ("Kinds", { { "int", 7 }, { "int64", (juce::int64) 1 << 40 },
                                          { "true", true }, { "false", false }, { "double", -2.5 },
                                          { "text", juce::String::fromUTF8 ("pr\xc3\xa9set") },
                                          { "void", juce::var() },
                                          { "binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)) } });
    juce::Array<juce::var> inner { 1, "two" };
    everyKind.setProperty ("array", juce::Array<juce::var> { 3.0, juce::var (inner) }, nullptr);
    everyKind.setProperty (juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8"), 1, nullptr);
    // everyKind plus a chain of maxDepth - 1 trees gives maxDepth levels. That is one less than
    // the nestedTree (maxDepth + 1) case, which is ignored.
    everyKind.appendChild (nestedTree (StateTreeReader::maxDepth - 1), nullptr);

    // Besides the full tree, odd streams that the framework still reads as a tree, which the
    // reader must read the same way.
    const struct
    {
        const char* description;
        juce::MemoryBlock bytes;
    } cases[] {
        { "every kind of value, deepest nesting", bytesOf (everyKind) },
        { "negative property count", StreamBuilder().text ("T").count (-3).bytes ({ 1, 2 }).block() },
        { "empty type name ends the children",
          StreamBuilder().text ("T").count (0).count (3).text ("A").count (0).count (0).text ("").block() },
        { "empty property name", StreamBuilder().text ("T").count (2).text ("").text ("p").count (1).bytes ({ 2 }).count (0).block() },
        { "unknown value marker", StreamBuilder().text ("T").count (1).text ("p").count (3).bytes ({ 42, 9, 9 }).count (0).block() },
        { "oversized count prefix", StreamBuilder().text ("T").bytes ({ 0x05 }).count (0).block() },
        { "negative child count", StreamBuilder().text ("T").count (0).count (-5).block() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Both readers get the same bytes. The reader takes an int size, the framework a size_t.
        const auto ours = StateTreeReader::read (c.bytes.getData(), (int) c.bytes.getSize());
        const auto framework = juce::ValueTree::readFromData (c.bytes.getData(), c.bytes.getSize());

        ASSERT_TRUE (ours.isValid());
        EXPECT_TRUE (ours.isEquivalentTo (framework));
        // Besides equivalence, the re-serialised bytes must match, so the two trees must also be
        // written out identically.
        EXPECT_EQ (bytesOf (ours), bytesOf (framework));
    }
}
} // namespace
