/*
 * Supplies the angles, radii and per-knob scale data used by the panel legends and the film
 * strips. Knobs map frames 0..128 linearly onto -135..135 degrees, while selectors space their
 * detents evenly around the vertical. knobs() builds the table of eleven knobs once: each has its
 * name, its unit and its base rectangle from EditorLayout, and carries scale marks that give a
 * 0..1 travel position for continuous knobs and a detent index for selectors.
 */
#include "tools/artgen/Layout.h"

#include <cmath>

namespace artgen
{

float Layout::selectorAngle (int numPositions, int position)
{
    // Any count other than 5 uses 50 degree steps. Five positions give -120, -60, 0, 60, 120; six
    // give -125, -75, -25, 25, 75, 125.
    const auto step = numPositions == 5 ? 60.0f : 50.0f;
    return -step * 0.5f * (float) (numPositions - 1) + step * (float) position;
}

float Layout::knobAngle (float frame)
{
    // Linear over 128 frame steps: frame 0 is -135, frame 64 is 0 and frame 32 is -67.5.
    return knobStartAngle + (knobEndAngle - knobStartAngle) * frame / 128.0f;
}

float Layout::knobRadius (int frameSize)
{
    // Any frame size other than 100 gets the large radius.
    return frameSize == 100 ? 30.0f : 47.0f;
}

namespace
{
    using Marks = std::vector<Layout::ScaleMark>;

    // Evenly spaced labels with minor ticks between them.
    Marks linearMarks (std::initializer_list<const char*> labels, int minorPerGap)
    {
        // Majors sit at i / (n - 1), with minorPerGap unlabelled ticks spread evenly in each gap.
        // For "0", "50", "100" with 3 minors, majors land at 0, 0.5, 1 and minors at 0.125, 0.25,
        // 0.375, 0.625, 0.75, 0.875.
        Marks marks;
        const auto n = (int) labels.size();
        int i = 0;

        for (auto* text : labels)
        {
            const auto pos = (float) i / (float) (n - 1);
            marks.push_back ({ pos, text });

            if (i < n - 1)
                for (int m = 1; m <= minorPerGap; ++m)
                    marks.push_back ({ pos + (float) m / (float) ((minorPerGap + 1) * (n - 1)), {} });

            ++i;
        }

        return marks;
    }

    // Positions here are detent indices 0, 1, 2..., not fractions; the scale drawer turns them
    // into selector angles.
    Marks detentMarks (std::initializer_list<const char*> labels)
    {
        Marks marks;
        int i = 0;

        for (auto* text : labels)
            marks.push_back ({ (float) i++, text });

        return marks;
    }

    // The output gain knob shows its value through the skewed mapping of its look: the position
    // is (n ^ k) with k chosen so that -9.7 dB sits at the middle of the strip.
    Marks outputGainMarks()
    {
        const double minimum = -81.0, maximum = 10.0;
        // The constant is ln 2, so k = -ln 2 / ln x where x = (-9.7 + 81) / 91, about 0.784, which
        // gives k of about 2.84. That makes at (-9.7) equal to x ^ k = 0.5, the middle of the
        // strip.
        const auto k = (float) (-0.6931471805599453 / std::log ((-9.7 - minimum) / (maximum - minimum)));
        auto at = [&] (double dB) { return (float) std::pow ((dB - minimum) / (maximum - minimum), (double) k); };

        Marks marks { { 0.0f, "-81" }, { at (-40.0), "-40" }, { at (-20.0), "-20" }, { at (-10.0), "-10" },
                      { at (0.0), "0" }, { 1.0f, "+10" } };

        for (auto dB : { -60.0, -30.0, -15.0, -5.0, 5.0 })
            marks.push_back ({ at (dB), {} });

        return marks;
    }
}

const std::vector<Layout::KnobSpec>& Layout::knobs()
{
    // Built once on first call. The order here is the creation order that the contact sheet's
    // frame list follows, and the EditorLayout indices are not simply ascending: LOW CUT takes
    // knobs[3] and LOW takes knobs[2]. The columns are name, unit, base rectangle, frame size,
    // detent count, whether the name goes below, and the marks.
    static const std::vector<KnobSpec> specs {
        { "DRIVE",     "dB", EditorLayout::knobs[0], 100, 0, true,  linearMarks ({ "0", "6", "12", "18", "24" }, 1) },
        { "THRESHOLD", "",   EditorLayout::knobs[1], 167, 0, false, linearMarks ({ "0", "5", "10", "15", "20", "25" }, 1) },
        { "LOW CUT",   "Hz", EditorLayout::knobs[3], 100, 0, true,  linearMarks ({ "20", "30", "40", "50", "60" }, 1) },
        { "LOW",       "dB", EditorLayout::knobs[2], 167, 0, false, linearMarks ({ "-10", "-5", "0", "+5", "+10" }, 1) },
        { "MID",       "dB", EditorLayout::knobs[4], 167, 0, false, linearMarks ({ "-10", "-5", "0", "+5", "+10" }, 1) },
        { "HIGH",      "dB", EditorLayout::knobs[5], 167, 0, false, linearMarks ({ "-10", "-5", "0", "+5", "+10" }, 1) },
        { "DRY/WET",   "%",  EditorLayout::knobs[6], 100, 0, true,  linearMarks ({ "0", "50", "100" }, 3) },
        { "OUTPUT",    "dB", EditorLayout::knobs[7], 100, 0, true,  outputGainMarks() },
        { "RATIO",     "",   EditorLayout::knobs[8], 100, 5, true,  detentMarks ({ "2", "4", "8", "20", "16S" }) },
        { "ATTACK",    "ms", EditorLayout::knobs[9], 167, 6, false, detentMarks ({ "0", ".02", ".15", ".41", ".67", "10" }) },
        { "RELEASE",   "ms", EditorLayout::knobs[10], 167, 6, false, detentMarks ({ "50", "225", "400", "575", "750", "925" }) },
    };

    return specs;
}

} // namespace artgen
