#pragma once

#include "ImpulseResponseDesign.h"

#include <cstdint>
#include <vector>

namespace irgen
{

/** Builds a complete RIFF/WAVE file: the "fmt " chunk (16 bytes of PCM, or 40 bytes of
    WAVE_FORMAT_EXTENSIBLE with a PCM sub-format and the format's channel mask) and the "data"
    chunk of little-endian interleaved integer samples, nothing else. */
std::vector<uint8_t> makeWavFile (const ImpulseResponseFormat& format,
                                  const std::vector<std::vector<int32_t>>& channels);

} // namespace irgen
