# Prints the targets of one build preset of CMakePresets.json on one line (nothing: all), for
# scripts/build-env.sh, which builds trees outside the presets' own folders too.
# Usage: cmake -DKEYPRISM_PRESET=<name> -P cmake/PresetTargets.cmake
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" buildPresets)
math(EXPR last "${count} - 1")
set(targets "")

foreach (i RANGE ${last})
    string(JSON name GET "${presets}" buildPresets ${i} name)
    if (name STREQUAL KEYPRISM_PRESET)
        string(JSON list ERROR_VARIABLE none GET "${presets}" buildPresets ${i} targets)
        if (NOT none)
            string(JSON numTargets LENGTH "${presets}" buildPresets ${i} targets)
            math(EXPR lastTarget "${numTargets} - 1")
            foreach (t RANGE ${lastTarget})
                string(JSON target GET "${presets}" buildPresets ${i} targets ${t})
                list(APPEND targets "${target}")
            endforeach()
        endif()
    endif()
endforeach()

list(JOIN targets " " line)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${line}")
