# Warnings for the project's own code.
#
# Targets that hold only our code take the flags directly. Targets into which JUCE compiles its
# module sources take them per source file, so that the framework's own sources are built as
# their authors intend and the warnings that remain are ours.

set(TESSIVIEW_WARNING_FLAGS -Wall -Wextra)

function(tessiview_target_warnings target)
    target_compile_options(${target} PRIVATE ${TESSIVIEW_WARNING_FLAGS})
endfunction()

function(tessiview_source_warnings target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${TESSIVIEW_WARNING_FLAGS}")
endfunction()
