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
