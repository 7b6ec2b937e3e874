cmake_minimum_required(VERSION 3.22)

# lv2info (lilv, the reference LV2 host library) on the built bundle alone: it must find the
# plug-in in that bundle and list stereo audio in and out and one atom port each way that
# carries MIDI events, and nothing else but JUCE's control ports; no empty homepage or e-mail.
# Inputs: LV2INFO (the program), BUNDLE (the built Keyprism.lv2), URI, WORK (a scratch folder).

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(search_path "${BUNDLE}" DIRECTORY)

# LV2_PATH replaces lilv's default folders, so a copy installed in ~/.lv2 is not seen.
function(lv2info output_variable)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${search_path}" "${LV2INFO}" ${ARGN} "${URI}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors)

    if (NOT result EQUAL 0)
        message(FATAL_ERROR "lv2info ${ARGN} ${URI} failed (${result}):\n${output}\n${errors}")
    endif()

    set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if (NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "lv2info does not show ${what} (no match for '${pattern}') in:\n${text}")
    endif()
endfunction()

lv2info(summary)
expect("${summary}" "\n[ \t]*Name:[ \t]+Keyprism\n" "the name Keyprism")
expect("${summary}" "\n[ \t]*Class:[ \t]+Plugin\n" "the class Plugin")
expect("${summary}" "\n[ \t]*Author:[ \t]+Quillmark\n" "the author Quillmark")
expect("${summary}" "\n[ \t]*Bundle:[ \t]+file://${BUNDLE}/\n" "the built bundle")
expect("${summary}" "ext/state#interface" "the state interface")

# No homepage or e-mail address is set, so none is written: an empty <> in the Turtle would
# resolve to the Turtle file's own URI, which lilv then shows as both.
if (summary MATCHES "Author (Email|Homepage):[^\n]*")
    message(FATAL_ERROR "lv2info shows '${CMAKE_MATCH_0}':\n${summary}")
endif()
file(READ "${BUNDLE}/dsp.ttl" dsp)
if (dsp MATCHES "foaf:(homepage|mbox)[^\n]*")
    message(FATAL_ERROR "dsp.ttl has '${CMAKE_MATCH_0}'")
endif()

# The Turtle that lilv writes of the plug-in gives each port with the events it supports.
lv2info(ignored -p "${WORK}/keyprism.ttl")
file(READ "${WORK}/keyprism.ttl" description)
expect("${description}" "doap:revision \"1.0.0\"" "the version 1.0.0")

# One port a list element: "] , [" separates them, and the port list ends at "] ;". The ";"
# between a port's statements becomes "|".
string(FIND "${description}" "lv2:port [" start)
if (start LESS 0)
    message(FATAL_ERROR "no port list in:\n${description}")
endif()
string(SUBSTRING "${description}" ${start} -1 ports)
string(FIND "${ports}" "\n\t] ;" end)
string(SUBSTRING "${ports}" 0 ${end} ports)
# CMake lists do not split inside square brackets, so none may be left.
string(REPLACE ";" "|" ports "${ports}")
string(REPLACE "] , [" ";" ports "${ports}")
string(REPLACE "[" "(" ports "${ports}")
string(REPLACE "]" ")" ports "${ports}")

set(kinds "")
foreach (port IN LISTS ports)
    if (NOT port MATCHES "lv2:symbol \"([a-zA-Z0-9_]+)\"")
        message(FATAL_ERROR "a port without a symbol:\n${port}")
    endif()
    set(symbol "${CMAKE_MATCH_1}")

    if (port MATCHES "lv2:InputPort")
        set(direction in)
    elseif (port MATCHES "lv2:OutputPort")
        set(direction out)
    else()
        message(FATAL_ERROR "port ${symbol} has no direction:\n${port}")
    endif()

    if (port MATCHES "lv2:AudioPort")
        set(type audio)
    elseif (port MATCHES "atom#AtomPort")
        set(type atom)
        if (NOT port MATCHES "atom#supports>[^|]*ext/midi#MidiEvent")
            message(FATAL_ERROR "atom port ${symbol} does not carry MIDI events:\n${port}")
        endif()
    elseif (port MATCHES "lv2:ControlPort")
        set(type control)
    else()
        message(FATAL_ERROR "port ${symbol} is of an unknown type:\n${port}")
    endif()

    list(APPEND kinds "${type}-${direction}:${symbol}")
endforeach()

# JUCE adds the latency, free-wheeling and enable (bypass) controls to every plug-in.
list(SORT kinds)
set(expected
    atom-in:in atom-out:out
    audio-in:audio_in_1 audio-in:audio_in_2 audio-out:audio_out_1 audio-out:audio_out_2
    control-in:enabled control-in:freeWheeling control-out:latency)
if (NOT kinds STREQUAL expected)
    message(FATAL_ERROR "lv2info lists the ports\n  ${kinds}\nexpected\n  ${expected}")
endif()

message(STATUS "lv2info: ${kinds}")
