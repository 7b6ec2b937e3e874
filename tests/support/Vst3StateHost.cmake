# keyprism_vst3_state_host: the bare VST3 and LV2 hosts of Vst3StateHost.h and Lv2StateHost.h, for
# the boundary tests and the boundary fuzz target. They take the SDK's interfaces and LV2's
# headers from JUCE's copies and link no JUCE.
set(keyprism_vst3_sdk "${KEYPRISM_JUCE_DIR}/modules/juce_audio_processors/format_types/VST3_SDK")
add_library(keyprism_vst3_interfaces STATIC
    "${keyprism_vst3_sdk}/pluginterfaces/base/funknown.cpp"
    "${keyprism_vst3_sdk}/pluginterfaces/base/coreiids.cpp")
target_include_directories(keyprism_vst3_interfaces SYSTEM PUBLIC "${keyprism_vst3_sdk}")
target_compile_options(keyprism_vst3_interfaces PRIVATE -w)

add_library(keyprism_vst3_state_host STATIC "${CMAKE_CURRENT_LIST_DIR}/Vst3StateHost.cpp")
# The Windows build has no LV2 bundle.
if (NOT MINGW)
    target_sources(keyprism_vst3_state_host PRIVATE "${CMAKE_CURRENT_LIST_DIR}/Lv2StateHost.cpp")
endif()
target_include_directories(keyprism_vst3_state_host PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_include_directories(keyprism_vst3_state_host SYSTEM PRIVATE
    "${KEYPRISM_JUCE_DIR}/modules/juce_audio_processors/format_types/LV2_SDK/lv2")
target_link_libraries(keyprism_vst3_state_host PUBLIC keyprism_vst3_interfaces ${CMAKE_DL_LIBS} PRIVATE keyprism_warnings)
