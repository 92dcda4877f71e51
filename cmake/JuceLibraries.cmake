# Debian's JUCE builds against the system's zlib, libpng and libjpeg, and, for its audio file
# formats, against the system's FLAC and Ogg Vorbis, instead of bundling them: whoever compiles
# the modules links these.

find_package(PkgConfig REQUIRED)

pkg_check_modules(TESSIVIEW_GRAPHICS_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
add_library(tessiview_juce_graphics_libs INTERFACE)
target_link_libraries(tessiview_juce_graphics_libs INTERFACE PkgConfig::TESSIVIEW_GRAPHICS_LIBS)

pkg_check_modules(TESSIVIEW_CODEC_LIBS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
add_library(tessiview_juce_codec_libs INTERFACE)
target_link_libraries(tessiview_juce_codec_libs INTERFACE PkgConfig::TESSIVIEW_CODEC_LIBS)

# JUCE compiles its module sources into whichever target links a module. To build the framework
# once and use it from several programs, link the modules privately into one static library and
# give the programs a usage target that carries only the library, its module headers and its
# configuration macros.
function(tessiview_add_juce_usage usage_target juce_target)
    add_library(${usage_target} INTERFACE)
    target_include_directories(${usage_target} INTERFACE
        $<TARGET_PROPERTY:${juce_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${usage_target} INTERFACE
        $<TARGET_PROPERTY:${juce_target},COMPILE_DEFINITIONS>)
    target_link_libraries(${usage_target} INTERFACE ${juce_target})
endfunction()

# Adds our own sources to the plug-in's shared-code library "Tessiview", with our warnings.
function(tessiview_add_plugin_sources)
    target_sources(Tessiview PRIVATE ${ARGN})
    tessiview_source_warnings(Tessiview ${ARGN})
endfunction()
