# The fuzz build (TARROCK_FUZZ=ON): a separate build tree configured with clang, in which every
# target is compiled with libFuzzer's coverage hooks, AddressSanitizer and UndefinedBehaviorSanitizer.
# Only the shared code and the fuzz targets (tests/fuzz) are meant to be built there; see
# scripts/fuzz-state.
#
# As in the sanitizer trees (cmake/Sanitizers.cmake), UndefinedBehaviorSanitizer is left
# recoverable and stopped at its first report by UBSAN_OPTIONS=halt_on_error=1 (scripts/fuzz-state
# sets it): only a recoverable check honours the suppression file, which names the known reports
# from inside the framework. A check built unrecoverable would end the fuzzer on those as well.

option(TARROCK_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(TARROCK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TARROCK_FUZZ needs clang (e.g. CC=clang-19 CXX=clang++-19)")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
