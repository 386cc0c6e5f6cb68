# The fuzzing build (ZORVANE_FUZZ): every object is compiled with GCC's
# basic-block coverage callback (-fsanitize-coverage=trace-pc), which
# tests/fuzz/afl_coverage.c turns into AFL++'s edge map, and with the
# address and undefined-behaviour sanitizers, so that a read past a buffer
# or any undefined behaviour aborts like a failed check. The fuzz targets
# link AFL++'s runtime (the fork server and the persistent loop) from the
# afl++ package.
include_guard(GLOBAL)

find_file(ZORVANE_AFL_RUNTIME afl-compiler-rt-64.o PATHS /usr/lib/afl /usr/local/lib/afl NO_DEFAULT_PATH REQUIRED)

add_compile_options(-fsanitize-coverage=trace-pc -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# The sanitizers make GCC warn where the normal build does not; warnings
# stay errors in the normal build only.
list(REMOVE_ITEM ZORVANE_WARNINGS -Werror)
