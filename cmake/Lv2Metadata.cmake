# Completes the Turtle metadata that JUCE's juce_lv2_helper writes into the LV2 bundle, so that
# LV2 hosts see what VST3 hosts see:
# - the plug-in class: JUCE declares only "a lv2:Plugin", and hosts file a plug-in under its class;
# - the maker's e-mail address: JUCE writes it bare, as a relative IRI that hosts resolve to a
#   file in the bundle, where it must be a mailto: IRI;
# - whole-number parameters: JUCE declares every parameter a float (and gives a discrete one
#   scale points at normalised values, while hosts exchange plain values), so an integer
#   parameter is declared with the range atom:Int, which hosts show and send as whole numbers,
#   without scale points.
#
# Included, the file defines tessiview_complete_lv2_metadata(); run with "cmake -P", it edits a
# bundle's dsp.ttl, after the helper has written it (a post-build step of the LV2 target).

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # tessiview_complete_lv2_metadata(<shared code target> INTEGER_PARAMETERS <id>...)
    function(tessiview_complete_lv2_metadata plugin_target)
        cmake_parse_arguments(PARSE_ARGV 1 LV2 "" "" "INTEGER_PARAMETERS")
        string(REPLACE ";" "," integer_parameters "${LV2_INTEGER_PARAMETERS}")

        add_custom_command(TARGET ${plugin_target}_LV2 POST_BUILD
            COMMAND "${CMAKE_COMMAND}"
                "-DTURTLE_FILE=$<TARGET_FILE_DIR:${plugin_target}_LV2>/dsp.ttl"
                "-DPLUGIN_URI=$<TARGET_PROPERTY:${plugin_target},JUCE_LV2URI>"
                "-DINTEGER_PARAMETERS=${integer_parameters}"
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
string(REPLACE "," ";" integer_parameters "${INTEGER_PARAMETERS}")

foreach(id IN LISTS integer_parameters)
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

    # Keep the statement up to the end of its maximum: what follows are the scale points.
    string(REGEX MATCH "^.*\tlv2:maximum [-+0-9.e]+" statement "${statement}")

    if(NOT statement MATCHES "\trdfs:range atom:Float ;\n")
        message(FATAL_ERROR "${TURTLE_FILE}: parameter \"${id}\" has no float range to make whole")
    endif()

    string(REPLACE "\trdfs:range atom:Float ;\n" "\trdfs:range atom:Int ;\n" statement "${statement}")
    set(turtle "${before}${statement} .\n\n${after}")
endforeach()

file(WRITE "${TURTLE_FILE}" "${turtle}")
