# Warnings are errors in our own code and nowhere else. Every target of ours links
# keyprism_warnings; the plug-in target, which also compiles JUCE's module sources, reads the
# same flags onto each of our source files instead.
add_library(keyprism_warnings INTERFACE)
target_compile_options(keyprism_warnings INTERFACE
    $<IF:$<CXX_COMPILER_ID:MSVC>,/W4;/WX,-Wall;-Wextra;-Werror>)
# clang (the sanitizer and fuzz trees) reads a literal split after a hex escape, "\xad" "7", as a
# missing comma; the split is how a byte is followed by a digit.
target_compile_options(keyprism_warnings INTERFACE $<$<CXX_COMPILER_ID:Clang>:-Wno-string-concatenation>)
