cmake_minimum_required(VERSION 3.22)

# Runs a tool with arguments and checks how it ends: its exit code, a text on stdout or stderr,
# and for a refused render that it reported no success and left no frame, sheet or video behind.
# Inputs: TOOL, MIDI, STATE, WORK (a scratch folder), EXIT (the exit code), STREAM (stdout or
# stderr), EXPECT (text that stream must contain; a $ at its end stands for the end of a line)
# and ARGS (comma-separated); @MIDI@, @STATE@ and @WORK@ are replaced in ARGS and EXPECT.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# A text file posing as MIDI, an empty file, and a real MIDI file cut short in its first track.
file(WRITE "${WORK}/not-midi.mid" "this is not a MIDI file\n")
file(WRITE "${WORK}/empty.state" "")
execute_process(COMMAND head -c 40 "${MIDI}" OUTPUT_FILE "${WORK}/truncated.mid" RESULT_VARIABLE head_result)

if (NOT head_result EQUAL 0)
    message(FATAL_ERROR "could not write the truncated MIDI file")
endif()

foreach (name IN ITEMS ARGS EXPECT)
    string(REPLACE "@MIDI@" "${MIDI}" ${name} "${${name}}")
    string(REPLACE "@STATE@" "${STATE}" ${name} "${${name}}")
    string(REPLACE "@WORK@" "${WORK}" ${name} "${${name}}")
endforeach()

string(REPLACE "," ";" arguments "${ARGS}")

execute_process(
    COMMAND "${TOOL}" ${arguments}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE stdout
    ERROR_VARIABLE stderr)

if (NOT result STREQUAL "${EXIT}")
    message(FATAL_ERROR "exit ${result}, not ${EXIT}, for ${arguments}:\nstdout:\n${stdout}\nstderr:\n${stderr}")
endif()

if (EXPECT MATCHES "[$]$")
    string(REGEX REPLACE "[$]$" "\n" EXPECT "${EXPECT}")
endif()

string(FIND "${${STREAM}}" "${EXPECT}" found)

if (found EQUAL -1)
    message(FATAL_ERROR "${STREAM} does not say '${EXPECT}':\n${${STREAM}}")
endif()

if (EXIT EQUAL 0)
    if (stderr MATCHES "error:")
        message(FATAL_ERROR "a run that succeeded reported an error:\n${stderr}")
    endif()

    message(STATUS "exit 0 as expected: ${${STREAM}}")
    return()
endif()

file(GLOB_RECURSE left_behind LIST_DIRECTORIES false "${WORK}/*.png" "${WORK}/*.mp4" "${WORK}/.*")

if (left_behind)
    message(FATAL_ERROR "a refused run left files behind: ${left_behind}")
endif()

if (stdout MATCHES "Rendered")
    message(FATAL_ERROR "a refused render reported success:\n${stdout}")
endif()

message(STATUS "refused as expected (exit ${result}): ${stderr}")
