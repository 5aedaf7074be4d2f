# The sanitizer builds (TARROCK_SANITIZE=address,undefined, or thread): separate build trees in
# which every target, the JUCE library included, is compiled and linked with the given
# sanitizers. The whole test suite runs under AddressSanitizer and UndefinedBehaviorSanitizer (see
# scripts/sanitize); the tests in which threads meet run under ThreadSanitizer (scripts/tsan).
#
# GCC is the compiler for these trees: it links the sanitizer runtimes as shared libraries into the
# plug-in bundles too, so that the bundles resolve every symbol and load into the host test as
# they are.
#
# AddressSanitizer stops at its first report. UndefinedBehaviorSanitizer is left recoverable here
# and stopped at its first report by UBSAN_OPTIONS=halt_on_error=1 instead (scripts/sanitize sets
# it): only a recoverable check honours the suppression file, which names the known reports from
# inside the framework.

set(TARROCK_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined (empty: none)")

if(TARROCK_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "TARROCK_SANITIZE needs GCC or clang")
    endif()

    add_compile_options(-fsanitize=${TARROCK_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${TARROCK_SANITIZE})
endif()
