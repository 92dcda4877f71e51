# Completes the Turtle metadata that JUCE's juce_lv2_helper writes into the LV2 bundle, so that
# LV2 hosts see what VST3 hosts see:
# - the plug-in class: JUCE declares only "a lv2:Plugin", and hosts file a plug-in under its class;
# - the maker's e-mail address: JUCE writes it bare, as a relative IRI that hosts resolve to a
#   file in the bundle, where it must be a mailto: IRI;
# - units: JUCE writes none, so a host shows a bare number where the VST3 shows its unit;
# - named steps: JUCE gives a discrete parameter scale points at normalised values, labelled
#   with its value texts, while hosts exchange plain values. A parameter with named steps keeps
#   the range atom:Float (JUCE's client sends and takes every value as a float, so a host that
#   reads the range to decode the values reads them right), is declared whole-numbered and an
#   enumeration, and gets one scale point per step at its plain value, with its name.
#
# Included, the file defines tessiview_complete_lv2_metadata(); run with "cmake -P", it edits a
# bundle's dsp.ttl, after the helper has written it (a post-build step of the LV2 target).

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # tessiview_complete_lv2_metadata(<shared code target>
    #     UNITS <id>=<unit>...                 a unit of the LV2 units extension, such as db or hz
    #     STEPS <id>=<name>,<name>,...)        the names of a whole-number parameter's steps, from its minimum
    function(tessiview_complete_lv2_metadata plugin_target)
        cmake_parse_arguments(PARSE_ARGV 1 LV2 "" "" "UNITS;STEPS")
        string(REPLACE ";" "|" units "${LV2_UNITS}")
        string(REPLACE ";" "|" steps "${LV2_STEPS}")

        add_custom_command(TARGET ${plugin_target}_LV2 POST_BUILD
            COMMAND "${CMAKE_COMMAND}"
                "-DTURTLE_FILE=$<TARGET_FILE_DIR:${plugin_target}_LV2>/dsp.ttl"
                "-DPLUGIN_URI=$<TARGET_PROPERTY:${plugin_target},JUCE_LV2URI>"
                "-DUNITS=${units}"
                "-DSTEPS=${steps}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
            VERBATIM)
    endfunction()

    return()
endif()

file(READ "${TURTLE_FILE}" turtle)

# The helper writes the file anew on each link of the bundle; a completed file stays as it is.
if(turtle MATCHES "lv2:AnalyserPlugin")
    return()
endif()

# The plug-in's own description starts with its URI on a line of its own and declares its type
# on one of the lines that follow.
set(plugin_type "\ta lv2:Plugin ;\n")
set(analyser_type "\ta lv2:Plugin , lv2:AnalyserPlugin ;\n")
string(FIND "${turtle}" "\n<${PLUGIN_URI}>\n" plugin_start)
string(FIND "${turtle}" "${plugin_type}" type_start)

if(plugin_start EQUAL -1 OR type_start LESS plugin_start)
    message(FATAL_ERROR "${TURTLE_FILE}: no \"${plugin_type}\" in the description of <${PLUGIN_URI}>")
endif()

string(REPLACE "${plugin_type}" "${analyser_type}" turtle "${turtle}")
string(REGEX REPLACE "foaf:mbox <([^:>]+)>" "foaf:mbox <mailto:\\1>" turtle "${turtle}")

# Each parameter is one statement "plug:<id>\n\ta lv2:Parameter ; ... .\n\n" in which JUCE writes
# the range, the default, the minimum and the maximum in this order, then any scale points.
# Replaces the statement of a parameter with the one the function makes of it; the function
# takes the statement up to the end of its maximum and the minimum's value.
macro(rewrite_parameter id function)
    string(FIND "${turtle}" "plug:${id}\n\ta lv2:Parameter ;\n" start)

    if(start EQUAL -1)
        message(FATAL_ERROR "${TURTLE_FILE}: no parameter \"${id}\"")
    endif()

    string(SUBSTRING "${turtle}" 0 ${start} before)
    string(SUBSTRING "${turtle}" ${start} -1 rest)
    string(FIND "${rest}" " .\n\n" end)

    if(end EQUAL -1)
        message(FATAL_ERROR "${TURTLE_FILE}: parameter \"${id}\" has no end")
    endif()

    math(EXPR after_start "${end} + 4")
    string(SUBSTRING "${rest}" 0 ${end} statement)
    string(SUBSTRING "${rest}" ${after_start} -1 after)
    string(REGEX MATCH "^.*\tlv2:maximum [-+0-9.e]+" statement "${statement}")

    if(NOT statement MATCHES "\tlv2:minimum ([-+0-9.e]+) ;\n")
        message(FATAL_ERROR "${TURTLE_FILE}: parameter \"${id}\" has no minimum")
    endif()

    cmake_language(CALL ${function} "${CMAKE_MATCH_1}")
    set(turtle "${before}${statement} .\n\n${after}")
endmacro()

function(add_unit)
    set(statement "${statement} ;\n\tunits:unit units:${unit}" PARENT_SCOPE)
endfunction()

function(add_named_steps minimum)
    if(NOT statement MATCHES "\trdfs:range atom:Float ;\n")
        message(FATAL_ERROR "${TURTLE_FILE}: parameter \"${id}\" has no float range")
    endif()

    set(points "")
    set(value ${minimum})
    string(REPLACE "," ";" names "${names}")

    foreach(name IN LISTS names)
        if(points)
            string(APPEND points " , ")
        endif()

        string(APPEND points "[\n\t\trdfs:label \"${name}\" ;\n\t\trdf:value ${value} ;\n\t]")
        math(EXPR value "${value} + 1")
    endforeach()

    set(statement "${statement} ;\n\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\tlv2:scalePoint ${points}" PARENT_SCOPE)
endfunction()

# Rewrites the parameter of each "<id>=<value>" in a list separated by "|" with the function, the
# value in the variable named.
macro(rewrite_each entries variable function)
    string(REPLACE "|" ";" each_entry "${entries}")

    foreach(entry IN LISTS each_entry)
        string(REPLACE "=" ";" entry "${entry}")
        list(GET entry 0 id)
        list(GET entry 1 ${variable})
        rewrite_parameter(${id} ${function})
    endforeach()
endmacro()

rewrite_each("${UNITS}" unit add_unit)
rewrite_each("${STEPS}" names add_named_steps)

file(WRITE "${TURTLE_FILE}" "${turtle}")
