# The real-time sanitizer build (TARROCK_RTSAN=ON): a separate build tree configured with clang, in
# which the audio thread check (tests/rtsan) is linked with RealtimeSanitizer's runtime. Only the
# shared code and that check are meant to be built there; see scripts/rtsan-check.
#
# The check marks its real-time scope itself (__rtsan_realtime_enter/exit), so nothing needs the
# sanitizer's compile-time instrumentation: only the runtime, whose interceptors report heap
# allocation, blocking locks and system calls made inside the scope. clang 19 ships that runtime
# but its driver does not accept -fsanitize=realtime yet, so the archive is linked as the driver
# would: whole, with every symbol exported so that the interceptors also catch calls from shared
# libraries, and with the system libraries it needs.

option(TARROCK_RTSAN "Build the RealtimeSanitizer check of the audio thread (clang 19 or later)" OFF)

if(TARROCK_RTSAN)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
        message(FATAL_ERROR "TARROCK_RTSAN needs clang 19 or later (e.g. CC=clang-19 CXX=clang++-19)")
    endif()

    add_compile_options(-fno-omit-frame-pointer)

    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                        OUTPUT_VARIABLE TARROCK_CLANG_RESOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                        OUTPUT_VARIABLE TARROCK_CLANG_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
        find_file(TARROCK_RTSAN_RUNTIME
                  NAMES libclang_rt.rtsan-${CMAKE_SYSTEM_PROCESSOR}.a libclang_rt.rtsan.a
                  PATHS ${TARROCK_CLANG_RESOURCE_DIR}/lib/linux ${TARROCK_CLANG_RUNTIME_DIR}
                  NO_DEFAULT_PATH REQUIRED)
    endif()
endif()

# Links the sanitizer's runtime into an executable of the real-time sanitizer build.
function(tarrock_link_realtime_sanitizer target)
    if(TARROCK_RTSAN_RUNTIME)
        target_link_options(${target} PRIVATE
            -Wl,--whole-archive ${TARROCK_RTSAN_RUNTIME} -Wl,--no-whole-archive -Wl,--export-dynamic)
        target_link_libraries(${target} PRIVATE pthread rt m dl)
    else()
        target_link_options(${target} PRIVATE -fsanitize=realtime)
    endif()
endfunction()
