// irgen: writes the ten embedded tape impulse responses into a folder and, given a second path,
// a PNG plot of their magnitude responses.
//
//   irgen <output folder> [<plot.png>]
//
// The output depends on nothing but this program: no randomness, no time stamps.

#include "ImpulseResponseDesign.h"
#include "ResponsePlot.h"
#include "WavWriter.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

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
        responses.push_back (irgen::makeQuantisedResponse (format));
        const auto bytes = irgen::makeWavFile (format, responses.back());
        const auto file = folder.getChildFile (format.name);

        if (! file.replaceWithData (bytes.data(), bytes.size()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << format.name << ": " << bytes.size() << " bytes\n";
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
