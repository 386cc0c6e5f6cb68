# How the code of tests/ and bench/ is compiled.
#
# Test code runs the libraries under test; its own speed hardly matters,
# while optimising it costs most of the build: the assertion macros and the
# fixtures expand into large functions that the optimiser works hard on.
# So every target of a test directory is built without optimisation and
# with line tables only (-g1: a backtrace in gdb or a sanitizer report still
# names every function, file and line; only local variables are missing —
# configure with -DZORVANE_TEST_COMPILE_OPTIONS="-O0;-g" to step through a
# test with them). The libraries under test keep the build type's flags,
# and so does benchmark code, whose loops are what it measures; its debug
# information is line tables only too (-g1: perf and gdb still name every
# function and line, and debug information never changes the code).
#
# The test targets share one precompiled header, and the benchmark targets
# another: the standard library, nlohmann-json, fmt and Google Test/Mock
# or Benchmark (never GTK or X11, whose macros would leak into every file).
set(ZORVANE_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING
    "Compiler options added to test code, after the build type's (not in Debug builds)")
set(ZORVANE_BENCH_COMPILE_OPTIONS "-g1" CACHE STRING
    "Compiler options added to benchmark code, after the build type's (not in Debug builds)")

set(zorvane_common_pch_headers
    <nlohmann/json.hpp>
    <fmt/format.h>
    <algorithm>
    <array>
    <atomic>
    <chrono>
    <condition_variable>
    <cstdint>
    <cstdlib>
    <expected>
    <filesystem>
    <fstream>
    <functional>
    <future>
    <map>
    <memory>
    <mutex>
    <optional>
    <ranges>
    <span>
    <string>
    <string_view>
    <thread>
    <utility>
    <variant>
    <vector>)

# The precompiled header and its users all compile with -pthread (which the
# GTK and X11 flags give some of them), so that _REENTRANT is alike.
set(zorvane_pch_options $<$<COMPILE_LANGUAGE:CXX>:-pthread>)

# zorvane_code_options(<target> TEST_CODE|BENCH_CODE|"")
function(zorvane_code_options target kind)
    if(kind STREQUAL "TEST_CODE")
        set(options ${ZORVANE_TEST_COMPILE_OPTIONS})
    elseif(kind STREQUAL "BENCH_CODE")
        set(options ${ZORVANE_BENCH_COMPILE_OPTIONS})
    else()
        return()
    endif()
    target_compile_options(${target} PRIVATE
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${options}>)
endfunction()

# The kind of code a call names: TEST_CODE, BENCH_CODE or "".
macro(zorvane_code_kind)
    set(code_kind "")
    if(ARG_TEST_CODE)
        set(code_kind TEST_CODE)
    elseif(ARG_BENCH_CODE)
        set(code_kind BENCH_CODE)
    endif()
endmacro()

# zorvane_shared_pch(<name> [TEST_CODE|BENCH_CODE] LIBS <libs...> HEADERS <headers...>)
# A target that only builds a precompiled header for others to reuse, with
# the definitions of LIBS (each user gets them too, so that it stays valid
# for them) and the options of the code that uses it.
function(zorvane_shared_pch name)
    cmake_parse_arguments(ARG "TEST_CODE;BENCH_CODE" "" "LIBS;HEADERS" ${ARGN})
    zorvane_code_kind()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header of the target ${name}.\n")
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    target_compile_options(${name} PRIVATE ${zorvane_pch_options})
    zorvane_warnings(${name})
    zorvane_code_options(${name} "${code_kind}")
    set_property(TARGET ${name} PROPERTY ZORVANE_PCH_LIBS ${ARG_LIBS})
endfunction()

# zorvane_code_directory(<dir> [TEST_CODE|BENCH_CODE] [PCH <name> WHEN_LINKING <libs...>])
# Every C++ target of the directory and its subdirectories gets the test or
# the benchmark options; those that link one of WHEN_LINKING reuse the
# precompiled header of PCH. An invalid precompiled header (other options)
# is only slower, so it warns but never fails the build.
function(zorvane_code_directory dir)
    cmake_parse_arguments(ARG "TEST_CODE;BENCH_CODE" "PCH" "WHEN_LINKING" ${ARGN})
    zorvane_code_kind()
    if(ARG_PCH)
        get_target_property(pch_libs ${ARG_PCH} ZORVANE_PCH_LIBS)
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        zorvane_code_options(${target} "${code_kind}")
        if(NOT ARG_PCH)
            continue()
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        foreach(library ${ARG_WHEN_LINKING})
            if(libraries AND library IN_LIST libraries)
                target_link_libraries(${target} PRIVATE ${pch_libs})
                target_precompile_headers(${target} REUSE_FROM ${ARG_PCH})
                target_compile_options(${target} PRIVATE ${zorvane_pch_options} $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=invalid-pch>)
                break()
            endif()
        endforeach()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        zorvane_code_directory(${subdirectory} ${ARGN})
    endforeach()
endfunction()
