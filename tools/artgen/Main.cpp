/*
 * Command-line entry point that renders every picture in memory, writes each one as a PNG into the
 * resources folder given as the first argument, and, when a second folder is given, composes the
 * contact sheet from the same map and writes it there. Folder paths are taken relative to the
 * working directory. The exit status is 0 on success, 1 on any folder or write failure and 2 on
 * wrong usage.
 */
#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/ButtonArt.h"
#include "tools/artgen/ContactSheet.h"
#include "tools/artgen/PanelArt.h"
#include "tools/artgen/StripArt.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

// artgen: renders the editor's fifteen pictures into a resources folder and, optionally, the
// contact sheet into a docs folder. The output depends only on this program and the embedded
// typeface, so running it again gives the same bytes.
namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // Encoding into memory first means the target file is only touched once the PNG has been
        // produced.
        juce::MemoryOutputStream out;

        if (! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;

        return file.replaceWithData (out.getData(), out.getDataSize());
    }
}

int main (int argc, char** argv)
{
    // Exactly one or two folder arguments are accepted; wrong usage exits with 2, distinct from
    // the 1 used for I/O failures.
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: artgen <resources-folder> [<docs-folder>]\n";
        return 2;
    }

    // Keeps JUCE's GUI side initialised for all of main, before any image or font is made.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto resources = cwd.getChildFile (argv[1]);

    if (! resources.createDirectory())
    {
        std::cerr << "artgen: cannot create " << resources.getFullPathName() << "\n";
        return 1;
    }

    using artgen::ButtonArt::PresetIcon;
    // The keys are the resource file names that the contact sheet also looks up, so a renamed
    // entry must be renamed there too. All fifteen pictures are rendered before anything is
    // written.
    std::map<juce::String, juce::Image> pictures {
        { "background.png",           artgen::PanelArt::background() },
        { "knobStrip100.png",         artgen::StripArt::knobStrip (100) },
        { "knobStrip167.png",         artgen::StripArt::knobStrip (167) },
        { "selector5Strip.png",       artgen::StripArt::selectorStrip (100, 5) },
        { "selector6Strip.png",       artgen::StripArt::selectorStrip (167, 6) },
        { "meterStrip250.png",        artgen::StripArt::gainReductionStrip() },
        { "meterStripA.png",          artgen::StripArt::levelStrip (true) },
        { "meterStripB.png",          artgen::StripArt::levelStrip (false) },
        { "savePresetButton.png",     artgen::ButtonArt::presetButton (PresetIcon::save) },
        { "deletePresetButton.png",   artgen::ButtonArt::presetButton (PresetIcon::remove) },
        { "previousPresetButton.png", artgen::ButtonArt::presetButton (PresetIcon::previous) },
        { "nextPresetButton.png",     artgen::ButtonArt::presetButton (PresetIcon::next) },
        { "toggle96.png",             artgen::ButtonArt::powerToggle() },
        { "toggle49.png",             artgen::ButtonArt::smallToggle() },
        { "radioButton100.png",       artgen::ButtonArt::radioButton() },
    };

    // The map iterates in key order and stops at the first failed write, leaving the pictures
    // already written in place.
    for (const auto& [name, image] : pictures)
    {
        if (! writePng (image, resources.getChildFile (name)))
        {
            std::cerr << "artgen: cannot write " << name << "\n";
            return 1;
        }
    }

    if (argc == 3)
    {
        const auto docs = cwd.getChildFile (argv[2]);

        // Short-circuit order: if the docs folder cannot be made, the sheet is never rendered.
        if (! docs.createDirectory() || ! writePng (artgen::ContactSheet::render (pictures),
                                                    docs.getChildFile ("editor-contact-sheet.png")))
        {
            std::cerr << "artgen: cannot write the contact sheet\n";
            return 1;
        }
    }

    return 0;
}
