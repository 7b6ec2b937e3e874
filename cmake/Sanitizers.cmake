# Sanitizers apply to everything built here, JUCE's module sources included, so that
# a fault inside the framework's code paths that we drive is caught too.
if (KEYPRISM_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # clang's UBSan checks the type of every call through a function pointer. JUCE's LV2 hosting
    # calls the bundle's lv2ui_descriptor through a pointer whose return type lacks the const,
    # and the LV2 libraries bundled with it (serd, sord, lilv) call their C callbacks through
    # pointers taking void*: the check stops on both in the first LV2 bundle a test hosts. GCC has
    # no such check, so the hosting copy of JUCE (tools/hosting) is built without it, as it always
    # was; the plug-in's own copy, which the tests and the fuzz targets drive, keeps it.
    if (CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL keyprism_hosting_without_function_check)
    endif()
elseif (KEYPRISM_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif (NOT KEYPRISM_SANITIZER STREQUAL "")
    message(FATAL_ERROR "KEYPRISM_SANITIZER must be empty, address or thread")
endif()

# The fuzz targets: clang's libFuzzer with AddressSanitizer and UBSan. Coverage instrumentation
# goes on everything, JUCE's XML parser and MIDI buffer included, so the fuzzer is guided through
# the framework code that our inputs reach; the fuzz executables add -fsanitize=fuzzer at link.
if (KEYPRISM_BUILD_FUZZERS)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KEYPRISM_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
    endif()
    if (KEYPRISM_SANITIZER STREQUAL "")
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
    elseif (NOT KEYPRISM_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "the fuzz targets run under AddressSanitizer; leave KEYPRISM_SANITIZER empty or set it to address")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(keyprism_hosting_without_function_check)
    if (TARGET keyprism_host_juce)
        set_property(TARGET keyprism_host_juce APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=function)
    endif()
endfunction()
