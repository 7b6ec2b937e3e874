# JUCE comes from Debian's source package unless the user points at a tree of their own.
if (NOT KEYPRISM_JUCE_DIR)
    if (NOT EXISTS "${KEYPRISM_DEPS_DIR}/juce/CMakeLists.txt")
        message(STATUS "Fetching JUCE into ${KEYPRISM_DEPS_DIR}")
        execute_process(
            COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/fetch-sources.sh" "${KEYPRISM_DEPS_DIR}"
            RESULT_VARIABLE fetch_result)
        if (NOT fetch_result EQUAL 0)
            message(FATAL_ERROR "Could not fetch JUCE; pass -DKEYPRISM_JUCE_DIR=<path> to use an existing tree")
        endif()
    endif()
    set(KEYPRISM_JUCE_DIR "${KEYPRISM_DEPS_DIR}/juce")
endif()

if (NOT EXISTS "${KEYPRISM_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "KEYPRISM_JUCE_DIR (${KEYPRISM_JUCE_DIR}) holds no JUCE tree")
endif()

add_subdirectory("${KEYPRISM_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# The JUCE release the fetch takes and the direct fills were proven against, written once.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/cmake/JuceRelease.txt" KEYPRISM_JUCE_RELEASE)
string(STRIP "${KEYPRISM_JUCE_RELEASE}" KEYPRISM_JUCE_RELEASE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS cmake/JuceRelease.txt)
if (NOT KEYPRISM_JUCE_RELEASE MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "cmake/JuceRelease.txt holds '${KEYPRISM_JUCE_RELEASE}', not a release such as 8.0.6")
endif()
set(KEYPRISM_JUCE_RELEASE_DEFINITIONS
    KEYPRISM_JUCE_RELEASE_MAJOR=${CMAKE_MATCH_1} KEYPRISM_JUCE_RELEASE_MINOR=${CMAKE_MATCH_2} KEYPRISM_JUCE_RELEASE_BUILD=${CMAKE_MATCH_3})

file(STRINGS "${KEYPRISM_JUCE_DIR}/CMakeLists.txt" keyprism_juce_project REGEX "^project *\\(JUCE VERSION")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" keyprism_juce_found "${keyprism_juce_project}")
if (NOT keyprism_juce_found STREQUAL KEYPRISM_JUCE_RELEASE)
    message(WARNING "JUCE in ${KEYPRISM_JUCE_DIR} is release '${keyprism_juce_found}', not ${KEYPRISM_JUCE_RELEASE}: "
        "the direct fills are left out and every picture is drawn through juce::Graphics, and the painter tests skip")
endif()

# Debian's JUCE has its bundled image and compression libraries removed, so the system's are linked.
add_library(keyprism_system_libs INTERFACE)
if (UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KEYPRISM_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    target_link_libraries(keyprism_system_libs INTERFACE PkgConfig::KEYPRISM_IMAGE_LIBS)
endif()

# Saved states come from the host's project files, so they are parsed with expat, which is made
# for untrusted text. CMake's own FindEXPAT finds Debian's libexpat1-dev here, and on Windows an
# expat from vcpkg (its toolchain file) or from -DEXPAT_INCLUDE_DIR and -DEXPAT_LIBRARY.
find_package(EXPAT REQUIRED)
