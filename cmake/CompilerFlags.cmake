# Language level and floating-point rules for every target of the project.
#
# The signal models are bit-exact: results must be identical from run to run and from machine to
# machine. So no compiler flag may reassociate, contract or approximate floating-point maths:
#   -ffp-contract=off  GCC otherwise fuses a*b+c into one FMA where the target has it, which
#                      changes the rounding of the result;
#   never -ffast-math, -Ofast or -march=native for shipped binaries.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

option(TARROCK_BUILD_TESTS "Build the test suite" ON)
option(TARROCK_BUILD_BENCHMARKS "Build the benchmarks" ON)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffp-contract=off -fno-fast-math)
endif()
