#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

/*  Synthetic pictures for the editor graphics tests. A "row-coded" strip is opaque and encodes each
    pixel's own position: red and green hold the row (high and low byte), blue the column plus an
    optional tag. Whatever part of it ends up on a canvas can be traced back to its exact source
    row and column.
*/
namespace tarrock::test
{
    inline juce::Image makeRowCodedStrip (int width, int height, int tag = 0)
    {
        juce::Image strip (juce::Image::ARGB, width, height, true);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                strip.setPixelAt (x, y, juce::Colour ((juce::uint8) (y >> 8), (juce::uint8) (y & 255),
                                                      (juce::uint8) ((x + tag) & 255), (juce::uint8) 255));

        return strip;
    }

    /** The source row of a row-coded pixel. */
    inline int sourceRow (juce::Colour c)
    {
        return c.getRed() * 256 + c.getGreen();
    }

    /** A strip whose frames are each filled with one colour (for drawings that scale). */
    inline juce::Image makeFlatFrameStrip (int width, int frameHeight, int numFrames,
                                           const std::function<juce::Colour (int)>& colourOfFrame)
    {
        juce::Image strip (juce::Image::ARGB, width, frameHeight * numFrames, true);
        juce::Graphics g (strip);

        for (int i = 0; i < numFrames; ++i)
        {
            g.setColour (colourOfFrame (i));
            g.fillRect (0, i * frameHeight, width, frameHeight);
        }

        return strip;
    }

    inline juce::Image makeCanvas (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, width, height, true);
    }

    /** The component and its children painted into a canvas of its size. */
    inline juce::Image renderComponent (juce::Component& component)
    {
        auto canvas = makeCanvas (component.getWidth(), component.getHeight());
        juce::Graphics g (canvas);
        component.paintEntireComponent (g, false);
        return canvas;
    }

    /** The number of canvas pixels in area that differ from the source's pixels starting at
        (sourceX, sourceY).
    */
    inline int countMismatches (const juce::Image& canvas, juce::Rectangle<int> area,
                                const juce::Image& source, int sourceX, int sourceY)
    {
        int mismatches = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (canvas.getPixelAt (area.getX() + x, area.getY() + y) != source.getPixelAt (sourceX + x, sourceY + y))
                    ++mismatches;

        return mismatches;
    }

    /** The number of pixels of the canvas, outside area, that are not fully transparent. */
    inline int countDrawnOutside (const juce::Image& canvas, juce::Rectangle<int> area = {})
    {
        int drawn = 0;

        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (! area.contains (x, y) && canvas.getPixelAt (x, y).getAlpha() != 0)
                    ++drawn;

        return drawn;
    }

    /** The number of pixels in area that differ from the given colour by more than tolerance in
        any channel.
    */
    inline int countNotColour (const juce::Image& canvas, juce::Rectangle<int> area, juce::Colour colour,
                               int tolerance = 0)
    {
        const auto differs = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) > tolerance; };
        int others = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = canvas.getPixelAt (x, y);

                if (differs (c.getAlpha(), colour.getAlpha()) || differs (c.getRed(), colour.getRed())
                    || differs (c.getGreen(), colour.getGreen()) || differs (c.getBlue(), colour.getBlue()))
                    ++others;
            }

        return others;
    }
}
