/*
 * Pins down the parameter layout a host sees: 19 parameters in a fixed order with their ids,
 * names, labels, ranges, defaults and concrete classes. It also checks the oversampling choice
 * texts, how requested values snap to each range's interval and clamp to its ends, and the raw
 * value pointers the processor keeps per parameter. Each test gets a fresh processor, sets values
 * through the normalised interface a host uses, and reads back raw values in parameter units.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace
{
// One expected parameter, with its numbers in parameter units. kind names the concrete parameter
// class it must be.
struct ParameterRow
{
    const char* id;
    const char* name;
    enum Kind { floating, boolean, choice } kind;
    float minimum, maximum, interval, defaultValue;
    const char* label;
};

// Host order, exactly as the host sees it.
const ParameterRow parameterTable[] {
    { "knob2",  "Threshold",   ParameterRow::floating, 0.0f,   25.0f,  0.0001f, 0.0f,   "Knob2" },
    { "knob4",  "Low Cut",     ParameterRow::floating, 20.0f,  60.0f,  0.001f,  20.0f,  "Knob4" },
    { "knob3",  "Low Gain",    ParameterRow::floating, -10.0f, 10.0f,  0.001f,  0.0f,   "Knob3" },
    { "knob5",  "Mid Gain",    ParameterRow::floating, -10.0f, 10.0f,  0.001f,  0.0f,   "Knob5" },
    { "knob6",  "High Gain",   ParameterRow::floating, -10.0f, 10.0f,  0.001f,  0.0f,   "Knob6" },
    { "knob1",  "Drive",       ParameterRow::floating, 0.0f,   24.0f,  0.1f,    0.0f,   "Knob1" },
    { "knob7",  "Dry/Wet",     ParameterRow::floating, 0.0f,   100.0f, 0.0001f, 100.0f, "Knob7" },
    { "knob8",  "Output Gain", ParameterRow::floating, -81.0f, 10.0f,  0.1f,    -10.0f, "Knob8" },
    { "knob9",  "Ratio",       ParameterRow::floating, 1.0f,   5.0f,   1.0f,    1.0f,   "Knob9" },
    { "knob10", "Attack",      ParameterRow::floating, 1.0f,   6.0f,   1.0f,    1.0f,   "Knob10" },
    { "knob11", "Release",     ParameterRow::floating, 1.0f,   6.0f,   1.0f,    1.0f,   "Knob11" },
    { "poweR power", "Main Power",  ParameterRow::boolean, 0, 1, 1, 1, "poweR Power" },
    { "ComP power",  "Comp on/off", ParameterRow::boolean, 0, 1, 1, 1, "ComP Power" },
    { "EqP power",   "EQ on/off",   ParameterRow::boolean, 0, 1, 1, 1, "EqP Power" },
    { "TypeA power", "Type A ",     ParameterRow::boolean, 0, 1, 1, 1, "TypeA Power" },
    { "TypeB power", "Type B ",     ParameterRow::boolean, 0, 1, 1, 0, "TypeB Power" },
    { "TypeC power", "Type C ",     ParameterRow::boolean, 0, 1, 1, 0, "TypeC Power" },
    { "TypeD power", "Type D ",     ParameterRow::boolean, 0, 1, 1, 0, "TypeD Power" },
    { "os",          "OverSampling", ParameterRow::choice, 0, 3, 1, 0, "Oversampling Factor" },
};

class ParameterLayout : public ::testing::Test
{
protected:
    GuipluginAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.treeState->getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Sets a value the way a host or an attachment does, through the normalised interface.
    void setValue (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Reads the raw atomic value, which is in parameter units: 24 for knob1 at its maximum, not
    // the normalised 1.
    float value (const char* id) { return processor.treeState->getRawParameterValue (id)->load(); }
};

TEST_F (ParameterLayout, HostOrderIdsNamesRangesDefaultsAndLabels)
{
    const auto& params = processor.getParameters();
    // The table has 19 rows, so a different count fails before the loop indexes past it.
    ASSERT_EQ (params.size(), 19);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = parameterTable[i];
        // Each host parameter is compared with the table row at the same index, so order matters
        // as much as content.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterID(), row.id);
        // Names are compared exactly, so the trailing space in the Type names is part of the
        // layout.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getVersionHint(), 0);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is stored normalised. Converting it back gives -10 for knob8 and 1 for TypeA
        // power, the only type switch that is on by default.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (*processor.treeState->getRawParameterValue (row.id), row.defaultValue);

        // kind picks the concrete class. knob9 to knob11 have interval 1 but must still be
        // AudioParameterFloat.
        switch (row.kind)
        {
            case ParameterRow::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case ParameterRow::boolean:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case ParameterRow::choice:   EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
        }
    }
}

TEST_F (ParameterLayout, ChoiceTextsAreTheOversamplingChoices)
{
    auto* os = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("os"));
    ASSERT_NE (os, nullptr);
    EXPECT_EQ (os->choices, juce::StringArray ({ "off", "2x", "4x", "8x" }));

    // Asks for the text through the base-class interface a host uses, with normalised values, so
    // index i must show choices[i].
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (os)->getText (os->convertTo0to1 ((float) i), 100), os->choices[i]);
}

TEST_F (ParameterLayout, ValuesAreHeldOnTheIntervalGridAndInsideTheRange)
{
    // knob1 on a 0.1 grid holds 3.14 as 3.1 and clamps 30 to 24. knob9 on a whole-number grid
    // rounds 2.4 down and 2.6 up, and knob4 clamps 10 up to its minimum of 20.
    const struct { const char* id; float requested, held; } cases[] {
        { "knob1", 3.14f, 3.1f },
        { "knob1", 30.0f, 24.0f },
        { "knob9", 2.4f, 2.0f },
        { "knob9", 2.6f, 3.0f },
        { "knob10", 5.5f, 6.0f },
        { "knob11", 1.49f, 1.0f },
        { "knob8", -100.0f, -81.0f },
        { "knob8", 12.0f, 10.0f },
        { "knob4", 10.0f, 20.0f },
        { "knob4", 75.0f, 60.0f },
    };

    for (const auto& c : cases)
    {
        setValue (c.id, c.requested);
        // The tolerance covers float error from the round trip through the normalised value.
        EXPECT_NEAR (value (c.id), c.held, 1.0e-5f) << c.id << " set to " << c.requested;
    }

    // Sweeps knob9 from 1 to 5 in steps of 0.13, about 31 values that mostly fall between grid
    // points. Each must be held as a whole number.
    for (float v = 1.0f; v <= 5.0f; v += 0.13f)
    {
        setValue ("knob9", v);
        EXPECT_EQ (value ("knob9"), std::round (value ("knob9")));
    }
}

TEST_F (ParameterLayout, RawValuePointersFollowTheirParameters)
{
    using P = GuipluginAudioProcessor;
    // Pairs each RawParameter index with its parameter id. The size check below makes the list
    // cover every pointer the processor keeps.
    const std::pair<P::RawParameter, const char*> pointers[] {
        { P::typeAPower, "TypeA power" }, { P::typeBPower, "TypeB power" },
        { P::typeCPower, "TypeC power" }, { P::typeDPower, "TypeD power" },
        { P::oversampling, "os" }, { P::mainPower, "poweR power" },
        { P::compressorPower, "ComP power" }, { P::eqPower, "EqP power" },
        { P::knob1, "knob1" }, { P::knob8, "knob8" }, { P::knob2, "knob2" }, { P::knob3, "knob3" },
        { P::knob5, "knob5" }, { P::knob6, "knob6" }, { P::knob4, "knob4" }, { P::knob7, "knob7" },
        { P::knob9, "knob9" }, { P::knob10, "knob10" }, { P::knob11, "knob11" },
    };

    ASSERT_EQ (std::size (pointers), processor.rawParameterValues.size());

    for (const auto& [index, id] : pointers)
    {
        auto* raw = processor.rawParameterValues[(size_t) index];
        // The processor's pointer must be the very atomic that the state object exposes for that
        // id.
        ASSERT_EQ (raw, processor.treeState->getRawParameterValue (id)) << id;

        auto& p = parameter (id);
        // Driving the parameter to its normalised ends must show through the pointer as the
        // range's end and start in parameter units.
        p.setValueNotifyingHost (1.0f);
        EXPECT_EQ (raw->load(), p.convertFrom0to1 (1.0f)) << id;
        p.setValueNotifyingHost (0.0f);
        EXPECT_EQ (raw->load(), p.convertFrom0to1 (0.0f)) << id;
    }
}
} // namespace
