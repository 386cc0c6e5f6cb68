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
# and so does benchmark code, whose loops are what it measures.
#
# The test targets share one precompiled header, and the benchmark targets
# another: the standard library, nlohmann-json, fmt and Google Test/Mock
# or Benchmark (never GTK or X11, whose macros would leak into every file).
set(ZORVANE_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING
    "Compiler options added to test code, after the build type's (not in Debug builds)")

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

function(zorvane_test_compile_options target)
    target_compile_options(${target} PRIVATE
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${ZORVANE_TEST_COMPILE_OPTIONS}>)
endfunction()

# zorvane_shared_pch(<name> [TEST_CODE] LIBS <libs...> HEADERS <headers...>)
# A target that only builds a precompiled header for others to reuse, with
# the definitions of LIBS (each user gets them too, so that it stays valid
# for them) and, with TEST_CODE, the test options.
function(zorvane_shared_pch name)
    cmake_parse_arguments(ARG "TEST_CODE" "" "LIBS;HEADERS" ${ARGN})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header of the target ${name}.\n")
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    target_compile_options(${name} PRIVATE ${zorvane_pch_options})
    zorvane_warnings(${name})
    if(ARG_TEST_CODE)
        zorvane_test_compile_options(${name})
    endif()
    set_property(TARGET ${name} PROPERTY ZORVANE_PCH_LIBS ${ARG_LIBS})
endfunction()

# zorvane_code_directory(<dir> [TEST_CODE] [PCH <name> WHEN_LINKING <libs...>])
# Every C++ target of the directory and its subdirectories gets the test
# options (TEST_CODE); those that link one of WHEN_LINKING reuse the
# precompiled header of PCH. An invalid precompiled header (other options)
# is only slower, so it warns but never fails the build.
function(zorvane_code_directory dir)
    cmake_parse_arguments(ARG "TEST_CODE" "PCH" "WHEN_LINKING" ${ARGN})
    if(ARG_PCH)
        get_target_property(pch_libs ${ARG_PCH} ZORVANE_PCH_LIBS)
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        if(ARG_TEST_CODE)
            zorvane_test_compile_options(${target})
        endif()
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
