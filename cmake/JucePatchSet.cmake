# The set of our JUCE patches, in the order they are applied, and the marker that names them by
# content hash: the fetch writes it into the patched tree and the configure step compares it, so
# a tree patched before a patch was added or changed is patched again.
#
# Included: sets keyprism_juce_patches (the files) and keyprism_juce_patches_wanted (the marker).
# As a script, `cmake -DKEYPRISM_SOURCE_DIR=<repo> -DKEYPRISM_PATCH_SET_OUT=<file> -P JucePatchSet.cmake`
# writes the marker into that file.
if (NOT KEYPRISM_SOURCE_DIR)
    set(KEYPRISM_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
endif()

file(GLOB keyprism_juce_patches LIST_DIRECTORIES false "${KEYPRISM_SOURCE_DIR}/patches/juce/*.patch")
list(SORT keyprism_juce_patches)
set(keyprism_juce_patches_wanted "")
foreach (patch IN LISTS keyprism_juce_patches)
    file(SHA256 "${patch}" hash)
    get_filename_component(name "${patch}" NAME)
    string(APPEND keyprism_juce_patches_wanted "${hash}  ${name}\n")
endforeach()

if (CMAKE_SCRIPT_MODE_FILE AND KEYPRISM_PATCH_SET_OUT)
    file(WRITE "${KEYPRISM_PATCH_SET_OUT}" "${keyprism_juce_patches_wanted}")
endif()
