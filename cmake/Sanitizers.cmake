# Sanitizers apply to everything built here, JUCE's module sources included, so that
# a fault inside the framework's code paths that we drive is caught too.
if (KEYPRISM_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif (KEYPRISM_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif (NOT KEYPRISM_SANITIZER STREQUAL "")
    message(FATAL_ERROR "KEYPRISM_SANITIZER must be empty, address or thread")
endif()
