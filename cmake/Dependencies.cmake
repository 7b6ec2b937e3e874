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
