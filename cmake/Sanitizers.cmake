# TESSIVIEW_SANITIZER builds everything with a sanitizer: "thread", or "address,undefined" (either
# alone works too). A sanitizer build lives in a build folder of its own next to the release build.
#
# Every report is fatal: UndefinedBehaviorSanitizer would otherwise print and carry on, and a test
# that passes beside a report would hide it. The tests' own programs set the runtime options that
# make AddressSanitizer's and LeakSanitizer's reports fail the run (tests/support).

set(TESSIVIEW_SANITIZER "" CACHE STRING "Sanitizers to build with: thread, address, undefined, address,undefined or empty")

if(TESSIVIEW_SANITIZER)
    add_compile_options(-fsanitize=${TESSIVIEW_SANITIZER} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${TESSIVIEW_SANITIZER} -fno-sanitize-recover=all)
endif()
