// irgen: writes the ten embedded tape impulse responses into a folder and, given a second path,
// a PNG plot of their magnitude responses. Each response's gain at 1 kHz makes up for the rest
// of its tape model, so that the model as a whole passes a -18 dBFS 1 kHz sine at unity gain.
//
//   irgen <output folder> [<plot.png>]
//
// The output depends on nothing but this program: no randomness, no time stamps.

#include "ImpulseResponseDesign.h"
#include "ModelGain.h"
#include "ResponsePlot.h"
#include "WavWriter.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: irgen <output folder> [<plot.png>]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto& formats = irgen::getImpulseResponseFormats();
    std::vector<std::vector<std::vector<int32_t>>> responses;

    for (const auto& format : formats)
    {
        // The convolution scales a response by its file rate over the processing rate, which
        // makes up for the resampling's change of sample density: the response's gain at 1 kHz
        // at its own rate is its gain in the model at any rate.
        const auto modelGain = irgen::measureGainWithoutResponse (format.type, format.speed);
        responses.push_back (irgen::makeQuantisedResponse (format, 1.0 / modelGain));
        const auto bytes = irgen::makeWavFile (format, responses.back());
        const auto file = folder.getChildFile (format.name);

        if (! file.replaceWithData (bytes.data(), bytes.size()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        // The model as a whole at 1 kHz: short of 0 dB only where the response could not hold
        // the make-up gain below full scale.
        const auto modelDb = 20.0 * std::log10 (modelGain);
        const auto responseDb = irgen::getGainAt1kHzDb (responses.back()[0], format.bitsPerSample, format.sampleRate);

        std::cout << format.name << ": " << bytes.size() << " bytes; model without response "
                  << juce::String (modelDb, 2) << " dB, response " << juce::String (responseDb, 2)
                  << " dB, whole model " << juce::String (modelDb + responseDb, 2) << " dB\n";
    }

    if (argc == 3)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto plotFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        const auto image = irgen::drawResponsePlot (formats, responses);

        plotFile.getParentDirectory().createDirectory();
        plotFile.deleteFile();
        juce::FileOutputStream stream (plotFile);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << plotFile.getFullPathName() << "\n";
            return 1;
        }

        std::cout << plotFile.getFileName() << " written\n";
    }

    return 0;
}
