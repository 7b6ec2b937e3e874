# Our own mends of JUCE, applied after Debian's patches in name order; the fetched tree's marker
# names those applied by content hash.
set(KEYPRISM_SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
include("${CMAKE_CURRENT_SOURCE_DIR}/cmake/JucePatchSet.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${keyprism_juce_patches})

# The JUCE release the fetch takes and the direct fills were proven against, written once.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/cmake/JuceRelease.txt" KEYPRISM_JUCE_RELEASE)
string(STRIP "${KEYPRISM_JUCE_RELEASE}" KEYPRISM_JUCE_RELEASE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS cmake/JuceRelease.txt)
if (NOT KEYPRISM_JUCE_RELEASE MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "cmake/JuceRelease.txt holds '${KEYPRISM_JUCE_RELEASE}', not a release number")
endif()
set(KEYPRISM_JUCE_RELEASE_DEFINITIONS
    KEYPRISM_JUCE_RELEASE_MAJOR=${CMAKE_MATCH_1} KEYPRISM_JUCE_RELEASE_MINOR=${CMAKE_MATCH_2} KEYPRISM_JUCE_RELEASE_BUILD=${CMAKE_MATCH_3})

# JUCE comes from Debian's source package unless the user points at a tree of their own.
if (NOT KEYPRISM_JUCE_DIR)
    set(applied "")
    if (EXISTS "${KEYPRISM_DEPS_DIR}/juce/.keyprism-patches")
        file(READ "${KEYPRISM_DEPS_DIR}/juce/.keyprism-patches" applied)
    endif()
    if (NOT EXISTS "${KEYPRISM_DEPS_DIR}/juce/CMakeLists.txt" OR NOT applied STREQUAL keyprism_juce_patches_wanted)
        message(STATUS "Fetching and patching JUCE into ${KEYPRISM_DEPS_DIR}")
        execute_process(
            COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/scripts/fetch-sources.sh" "${KEYPRISM_DEPS_DIR}"
            RESULT_VARIABLE fetch_result)
        if (NOT fetch_result EQUAL 0)
            message(FATAL_ERROR "Could not fetch or patch JUCE; pass -DKEYPRISM_JUCE_DIR=<path> to use an existing tree")
        endif()
    endif()
    set(KEYPRISM_JUCE_DIR "${KEYPRISM_DEPS_DIR}/juce")
elseif (keyprism_juce_patches)
    # A tree of the user's own (the Windows build) gets the same mends: each patch is applied
    # unless it already is, with git, which works on a tree that is not a repository too.
    find_package(Git)
    if (NOT GIT_FOUND)
        message(FATAL_ERROR "KEYPRISM_JUCE_DIR: git is needed to apply patches/juce/*.patch to ${KEYPRISM_JUCE_DIR} "
                            "(the mends of JUCE's VST3 and LV2 state reading); install git or apply them by hand")
    endif()
    # Paths in the patches are the JUCE tree's own, so git must not take a repository around it.
    get_filename_component(juce_parent "${KEYPRISM_JUCE_DIR}" DIRECTORY)
    set(git_apply "${CMAKE_COMMAND}" -E env "GIT_CEILING_DIRECTORIES=${juce_parent}" "${GIT_EXECUTABLE}" apply)
    foreach (patch IN LISTS keyprism_juce_patches)
        get_filename_component(name "${patch}" NAME)
        execute_process(COMMAND ${git_apply} --check --reverse --ignore-whitespace "${patch}"
                        WORKING_DIRECTORY "${KEYPRISM_JUCE_DIR}" RESULT_VARIABLE reverse_result OUTPUT_QUIET ERROR_QUIET)
        if (reverse_result EQUAL 0)
            continue()
        endif()
        execute_process(COMMAND ${git_apply} --ignore-whitespace "${patch}"
                        WORKING_DIRECTORY "${KEYPRISM_JUCE_DIR}" RESULT_VARIABLE apply_result ERROR_VARIABLE apply_error)
        if (NOT apply_result EQUAL 0)
            message(FATAL_ERROR "patches/juce/${name} does not apply to KEYPRISM_JUCE_DIR (${KEYPRISM_JUCE_DIR}), "
                                "which must be JUCE ${KEYPRISM_JUCE_RELEASE} as released, or with this patch already applied:\n${apply_error}")
        endif()
        message(STATUS "Applied patches/juce/${name} to ${KEYPRISM_JUCE_DIR}")
    endforeach()
endif()

if (NOT EXISTS "${KEYPRISM_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "KEYPRISM_JUCE_DIR (${KEYPRISM_JUCE_DIR}) holds no JUCE tree")
endif()

add_subdirectory("${KEYPRISM_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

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
elseif (MINGW)
    # The cross build's, from scripts/fetch-windows-deps.sh (zlib from libz-mingw-w64-dev).
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(keyprism_system_libs INTERFACE PNG::PNG JPEG::JPEG)
    # JUCE names the Windows libraries it needs with MSVC's #pragma comment, which GCC ignores.
    target_link_libraries(keyprism_system_libs INTERFACE
        winmm ws2_32 version imm32 shlwapi wininet dbghelp comctl32 comdlg32 dwmapi
        d2d1 dwrite dxgi d3d11 dcomp uuid ksguid ole32 oleaut32 rpcrt4)
endif()

# Saved states come from the host's project files, so they are parsed with expat, which is made
# for untrusted text. CMake's own FindEXPAT finds Debian's libexpat1-dev here, and on Windows an
# expat from vcpkg (its toolchain file) or from -DEXPAT_INCLUDE_DIR and -DEXPAT_LIBRARY.
find_package(EXPAT REQUIRED)
# A static expat on Windows (the MinGW build's, see scripts/fetch-windows-deps.sh) must not be
# declared as imported from a DLL.
if (MINGW)
    set_property(TARGET EXPAT::EXPAT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
endif()
