# TESSIVIEW_SANITIZER builds everything with a sanitizer: "thread", or "address,undefined" (either
# alone works too). A sanitizer build lives in a build folder of its own next to the release build.
#
# Every report is fatal, so that a test cannot pass beside one: AddressSanitizer and its leak
# checker end the run with a failure by themselves, UndefinedBehaviorSanitizer would otherwise
# print and carry on.

set(TESSIVIEW_SANITIZER "" CACHE STRING "Sanitizers to build with: thread, address, undefined, address,undefined or empty")

if(TESSIVIEW_SANITIZER)
    add_compile_options(-fsanitize=${TESSIVIEW_SANITIZER} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${TESSIVIEW_SANITIZER} -fno-sanitize-recover=all)
endif()
