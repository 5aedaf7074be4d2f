# Runs lv2info on the built bundle and checks the plug-in's URI, name, audio ports, the
# maintainer's address (a mailto: URI) and the bundled preset's label.
get_filename_component(bundle_parent "${BUNDLE}" DIRECTORY)
set(ENV{LV2_PATH} "${bundle_parent}")

execute_process(COMMAND "${LV2INFO}" "${URI}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)

if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lv2info failed (${rc}):\n${out}${err}")
endif()

foreach(expected
        "${URI}"
        "Name:              TarrockV2"
        "http://lv2plug.in/ns/lv2core#AudioPort"
        "http://lv2plug.in/ns/lv2core#InputPort"
        "http://lv2plug.in/ns/lv2core#OutputPort"
        "Author Email:      mailto:plugins@sorvane.com")
    string(FIND "${out}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "lv2info output lacks '${expected}':\n${out}")
    endif()
endforeach()

if(NOT out MATCHES "Presets: *\n[ \t]+[^ \t\n]")
    message(FATAL_ERROR "lv2info lists a preset without a label:\n${out}")
endif()

string(REGEX MATCHALL "Port [0-9]+:" ports "${out}")
list(LENGTH ports numPorts)
if(numPorts LESS 4)
    message(FATAL_ERROR "lv2info lists ${numPorts} ports, expected at least 4 audio ports:\n${out}")
endif()
message(STATUS "lv2info lists ${numPorts} ports")
