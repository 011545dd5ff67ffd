# Generates the MAVLink C headers from the XML message definitions at build time.
# The headers go to ${CMAKE_BINARY_DIR}/generated/mavlink and are exposed through the
# interface target `mavlink`.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(NOT EXISTS "${OSTREVANE_MAVLINK_DEFINITIONS}/${OSTREVANE_MAVLINK_DIALECT}.xml")
    message(FATAL_ERROR
        "MAVLink message definitions not found: '${OSTREVANE_MAVLINK_DEFINITIONS}/${OSTREVANE_MAVLINK_DIALECT}.xml'.\n"
        "Set OSTREVANE_MAVLINK_DEFINITIONS to the folder holding the MAVLink v1.0 XML definitions.")
endif()

set(MAVLINK_GEN_DIR "${CMAKE_BINARY_DIR}/generated/mavlink")
set(MAVLINK_GENERATOR "${CMAKE_SOURCE_DIR}/tools/mavgen/mavgen.py")
file(GLOB MAVLINK_XML_FILES CONFIGURE_DEPENDS "${OSTREVANE_MAVLINK_DEFINITIONS}/*.xml")
file(GLOB MAVLINK_GENERATOR_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tools/mavgen/*.py" "${CMAKE_SOURCE_DIR}/tools/mavgen/c/*.h")
set(MAVLINK_STAMP "${MAVLINK_GEN_DIR}/.stamp")

# The build must know every generated header, so that a regenerated header rebuilds what includes
# it in the same build. The generator lists them; the list is refreshed whenever a definition file
# or the generator changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MAVLINK_XML_FILES} ${MAVLINK_GENERATOR_FILES})
execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${MAVLINK_GENERATOR}"
            --definitions "${OSTREVANE_MAVLINK_DEFINITIONS}"
            --dialect "${OSTREVANE_MAVLINK_DIALECT}"
            --output "${MAVLINK_GEN_DIR}"
            --list-outputs
    OUTPUT_VARIABLE MAVLINK_GENERATED_HEADERS
    ERROR_VARIABLE _mavgen_error
    RESULT_VARIABLE _mavgen_result)
if(NOT _mavgen_result EQUAL 0)
    message(FATAL_ERROR "The MAVLink generator failed on '${OSTREVANE_MAVLINK_DEFINITIONS}':\n${_mavgen_error}")
endif()
string(REPLACE "\n" ";" MAVLINK_GENERATED_HEADERS "${MAVLINK_GENERATED_HEADERS}")
list(FILTER MAVLINK_GENERATED_HEADERS EXCLUDE REGEX "^$")

add_custom_command(
    OUTPUT "${MAVLINK_STAMP}"
    BYPRODUCTS ${MAVLINK_GENERATED_HEADERS}
    COMMAND "${Python3_EXECUTABLE}" "${MAVLINK_GENERATOR}"
            --definitions "${OSTREVANE_MAVLINK_DEFINITIONS}"
            --dialect "${OSTREVANE_MAVLINK_DIALECT}"
            --output "${MAVLINK_GEN_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${MAVLINK_STAMP}"
    DEPENDS ${MAVLINK_XML_FILES} ${MAVLINK_GENERATOR_FILES}
    COMMENT "Generating MAVLink headers (${OSTREVANE_MAVLINK_DIALECT})"
    VERBATIM)
add_custom_target(mavlink_generate DEPENDS "${MAVLINK_STAMP}")

add_library(mavlink INTERFACE)
add_dependencies(mavlink mavlink_generate)
target_include_directories(mavlink INTERFACE "${MAVLINK_GEN_DIR}")
