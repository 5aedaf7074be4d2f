#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorSettings.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

// editor-screenshot: photographs the real editor window, with its needle and meters moved by
// audio, at a given scale into a PNG file. It works in a temporary HOME and settings folder, so
// it never touches the user's presets or settings.
//
//   editor-screenshot <scale> <out.png>     (run it on an X display, e.g. under xvfb-run -a)

namespace
{
/** A few seconds of drums-like bursts through the plug-in, so the needle and meters show life. */
void runSomeAudio (GuipluginAudioProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::int64 n = 0;

    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            const auto t = (double) n / rate;
            const auto envelope = std::exp (-6.0 * std::fmod (t, 0.5));
            const auto x = (float) (0.8 * envelope * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.8f * x);
        }

        processor.processBlock (buffer, midi);
    }
}

int run (double scale, const juce::File& output)
{
    GuipluginAudioProcessor processor;
    processor.treeState->getParameter ("knob2")->setValueNotifyingHost (0.6f);   // some compression
    processor.treeState->getParameter ("knob1")->setValueNotifyingHost (0.25f);
    runSomeAudio (processor);

    juce::PropertiesFile settings (EditorSettings::options());
    settings.setValue ("sizeRatio", scale);
    settings.save();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "editor-screenshot: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: editor-screenshot <scale> <out.png>\n";
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    char homeTemplate[] = "/tmp/tarrock-screenshot-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr)
        return 1;

    setenv ("HOME", home, 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    EditorSettings::useFolder (juce::File (home).getChildFile ("settings"));

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (std::atof (argv[1]), output);
    }

    juce::File (home).deleteRecursively();
    return result;
}
