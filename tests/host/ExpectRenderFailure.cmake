cmake_minimum_required(VERSION 3.22)

# Runs the renderer with arguments that must be refused, and checks that it exits non-zero,
# says why on stderr and leaves no frame or contact sheet behind.
# Inputs: RENDER, MIDI, STATE, WORK (a scratch folder), EXPECT (text stderr must contain) and
# ARGS (comma-separated; @MIDI@, @STATE@ and @WORK@ are replaced).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A text file posing as MIDI, and a real MIDI file cut short in its first track.
file(WRITE "${WORK}/not-midi.mid" "this is not a MIDI file\n")
execute_process(COMMAND head -c 40 "${MIDI}" OUTPUT_FILE "${WORK}/truncated.mid" RESULT_VARIABLE head_result)

if (NOT head_result EQUAL 0)
    message(FATAL_ERROR "could not write the truncated MIDI file")
endif()

string(REPLACE "," ";" arguments "${ARGS}")
string(REPLACE "@MIDI@" "${MIDI}" arguments "${arguments}")
string(REPLACE "@STATE@" "${STATE}" arguments "${arguments}")
string(REPLACE "@WORK@" "${WORK}" arguments "${arguments}")

execute_process(
    COMMAND "${RENDER}" ${arguments}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)

if (result EQUAL 0)
    message(FATAL_ERROR "the renderer accepted ${arguments}:\n${output}")
endif()

string(FIND "${errors}" "${EXPECT}" found)

if (found EQUAL -1)
    message(FATAL_ERROR "stderr does not say '${EXPECT}':\n${errors}")
endif()

file(GLOB_RECURSE left_behind "${WORK}/*.png")

if (left_behind)
    message(FATAL_ERROR "a refused render left files behind: ${left_behind}")
endif()

if (output MATCHES "Rendered")
    message(FATAL_ERROR "a refused render reported success:\n${output}")
endif()

message(STATUS "refused as expected (exit ${result}): ${errors}")
