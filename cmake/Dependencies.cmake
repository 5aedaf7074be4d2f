# Third-party packages, all from the system (Debian): JUCE from juce-modules-source, and the
# codec and image libraries that Debian's JUCE leaves out of its module sources.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's JUCE carries no bundled libpng/libjpeg/FLAC/Vorbis/Ogg/zlib: the modules include the
# system headers and every binary links the system libraries.
pkg_check_modules(TARROCK_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    libpng libjpeg flac vorbis vorbisenc vorbisfile ogg zlib)

if(TARROCK_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()

if(TARROCK_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
