# TESSIVIEW_SANITIZER=thread (or address, undefined) builds everything with that sanitizer.
# A sanitizer build lives in a build folder of its own next to the release build.

set(TESSIVIEW_SANITIZER "" CACHE STRING "Sanitizer to build with: thread, address, undefined or empty")

if(TESSIVIEW_SANITIZER)
    add_compile_options(-fsanitize=${TESSIVIEW_SANITIZER} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${TESSIVIEW_SANITIZER})
endif()
