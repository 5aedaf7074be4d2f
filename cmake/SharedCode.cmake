# The plug-in's shared code (target TarrockV2, made by juce_add_plugin in processor/) is the one
# static library that holds the JUCE modules and all of the plug-in's own code. The plug-in
# formats, the tests, the benchmarks and the tools link it; nothing else compiles JUCE.

# Compiles a folder's sources with the shared code's include paths and definitions and puts the
# objects into the shared code library.
function(tarrock_add_shared_sources name)
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:TarrockV2,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:TarrockV2,COMPILE_DEFINITIONS>)
    target_compile_options(${name} PRIVATE
        $<TARGET_PROPERTY:TarrockV2,COMPILE_OPTIONS>)
    target_link_libraries(${name} PRIVATE Vossik)
    target_sources(TarrockV2 PRIVATE $<TARGET_OBJECTS:${name}>)
    add_dependencies(${name} TarrockV2Data)
endfunction()

# Links an executable (test, benchmark, tool) against the shared code.
function(tarrock_link_shared_code target)
    target_include_directories(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}
        $<TARGET_PROPERTY:TarrockV2,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:TarrockV2,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE TarrockV2)
endfunction()
