# Fails when `ldd -r` reports an undefined symbol in any of the given binaries.
string(REPLACE "|" ";" binaries "${BINARIES}")

foreach(binary IN LISTS binaries)
    execute_process(COMMAND ldd -r "${binary}"
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "ldd -r failed on ${binary}:\n${out}${err}")
    endif()
    if("${out}${err}" MATCHES "undefined symbol|not found")
        message(FATAL_ERROR "${binary} has unresolved symbols:\n${out}${err}")
    endif()
    message(STATUS "${binary}: all symbols resolve")
endforeach()
