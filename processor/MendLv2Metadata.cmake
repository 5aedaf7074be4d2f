# Run after the framework's helper has written the LV2 bundle's metadata (cmake -DBUNDLE=<dir> -P):
# mends what its writer gets wrong for this plug-in, so that hosts and validators read what the
# plug-in means. Running it twice changes nothing more.
#
# - Choice parameters: the menu values (rdf:value of each lv2:scalePoint) are the choice indices
#   0, 1, 2, ... that the plug-in reads, not fractions of the range.
# - The maintainer's address is a mailto: URI (a bare address reads as a relative file path).
# - The bundled preset has a label, and its state property is declared.
# - The plug-in is a doap:Project, the domain of its maintainer and release.

cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "No LV2 bundle at '${BUNDLE}'")
endif()

file(READ "${BUNDLE}/dsp.ttl" dsp)

# Each enumeration that is not a switch: number its scale points in order.
set(mended "")
set(rest "${dsp}")
while(TRUE)
    string(FIND "${rest}" "lv2:portProperty lv2:enumeration ;" at)
    if(at EQUAL -1)
        break()
    endif()

    string(SUBSTRING "${rest}" 0 ${at} head)
    string(SUBSTRING "${rest}" ${at} -1 tail)
    string(FIND "${tail}" "] ." end)
    if(end EQUAL -1)
        message(FATAL_ERROR "Unterminated scale points in ${BUNDLE}/dsp.ttl")
    endif()
    string(SUBSTRING "${tail}" 0 ${end} points)
    string(SUBSTRING "${tail}" ${end} -1 rest)

    set(numbered "")
    set(index 0)
    while(TRUE)
        string(REGEX MATCH "rdf:value [^ ;\n]+ ;" value "${points}")
        if(value STREQUAL "")
            break()
        endif()
        string(FIND "${points}" "${value}" valueAt)
        string(LENGTH "${value}" valueLength)
        string(SUBSTRING "${points}" 0 ${valueAt} before)
        math(EXPR after "${valueAt} + ${valueLength}")
        string(SUBSTRING "${points}" ${after} -1 points)
        string(APPEND numbered "${before}rdf:value ${index} ;")
        math(EXPR index "${index} + 1")
    endwhile()

    string(APPEND mended "${head}${numbered}${points}")
endwhile()
string(APPEND mended "${rest}")

string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" mended "${mended}")
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" mended "${mended}")

if(NOT mended STREQUAL dsp)
    file(WRITE "${BUNDLE}/dsp.ttl" "${mended}")
endif()

file(READ "${BUNDLE}/manifest.ttl" manifest)
set(mendedManifest "${manifest}")
string(REPLACE "\trdfs:label \"\" ;\n" "\trdfs:label \"Default\" ;\n" mendedManifest "${mendedManifest}")

string(REGEX MATCH "<([^>]+):Program>" program "${mendedManifest}")
if(program AND NOT mendedManifest MATCHES "rdf-syntax-ns#Property>")
    string(APPEND mendedManifest
        "\n${program}\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n")
endif()

if(NOT mendedManifest STREQUAL manifest)
    file(WRITE "${BUNDLE}/manifest.ttl" "${mendedManifest}")
endif()
