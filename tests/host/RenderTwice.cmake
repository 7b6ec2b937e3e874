cmake_minimum_required(VERSION 3.22)

# Renders the same stretch of the demo twice with one seed and once with another. The first two
# must be identical byte for byte, file for file; the third must differ, or the sparks would not
# depend on the seed and the comparison would prove nothing.
# Inputs: RENDER (the renderer), MIDI, STATE, WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}") # the renderer makes a frame folder, not the folders above it

function(render folder seed)
    execute_process(
        COMMAND "${RENDER}" --midi "${MIDI}" --state "${STATE}" --out "${WORK}/${folder}"
                --start 0.5 --end 3.5 --fps 10 --seed ${seed} --sheet-frames 6
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors)

    if (NOT result EQUAL 0)
        message(FATAL_ERROR "render ${folder} failed (${result}):\n${output}\n${errors}")
    endif()
endfunction()

render(first 7)
render(second 7)
render(other-seed 8)

file(GLOB first_files RELATIVE "${WORK}/first" "${WORK}/first/*.png")
file(GLOB second_files RELATIVE "${WORK}/second" "${WORK}/second/*.png")
list(LENGTH first_files count)

# 0.5 s to 3.5 s at 10 fps is 31 frames, plus the contact sheet.
if (NOT count EQUAL 32)
    message(FATAL_ERROR "expected 32 files, the first render wrote ${count}: ${first_files}")
endif()

if (NOT first_files STREQUAL second_files)
    message(FATAL_ERROR "the renders wrote different files:\n${first_files}\n${second_files}")
endif()

set(differing_with_other_seed 0)

foreach (name IN LISTS first_files)
    file(SHA256 "${WORK}/first/${name}" a)
    file(SHA256 "${WORK}/second/${name}" b)

    if (NOT a STREQUAL b)
        message(FATAL_ERROR "${name} differs between two renders with the same seed")
    endif()

    file(SHA256 "${WORK}/other-seed/${name}" c)

    if (NOT a STREQUAL c)
        math(EXPR differing_with_other_seed "${differing_with_other_seed} + 1")
    endif()
endforeach()

if (differing_with_other_seed EQUAL 0)
    message(FATAL_ERROR "a different seed gave the same frames: the sparks ignore the seed")
endif()

message(STATUS "${count} files identical with seed 7; ${differing_with_other_seed} differ with seed 8")
