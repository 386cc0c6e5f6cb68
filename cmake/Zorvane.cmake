# Project-wide helpers: warnings for our own code and test registration.

set(ZORVANE_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(zorvane_warnings target)
    target_compile_options(${target} PRIVATE ${ZORVANE_WARNINGS})
endfunction()

# A library made of every .cpp in the calling directory (listed at configure
# time, re-listed when files come or go), with the project root on the
# include path so that headers are included as "core/error.h". RECURSE also
# takes the .cpp files of subdirectories, except those named in SKIP_DIRS.
function(zorvane_library name)
    cmake_parse_arguments(ARG "RECURSE" "" "LIBS;EXCLUDE;SKIP_DIRS" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        foreach(dir ${ARG_SKIP_DIRS})
            list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
        endforeach()
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    zorvane_warnings(${name})
endfunction()

# A Google Test binary. LABELS become CTest labels (unit, x11, browser, slow);
# XVFB runs the binary under a private virtual display of its own,
# PULSEAUDIO with a private sound server of its own (with-pulseaudio.sh),
# LOOPBACK_NETWORK in a private network namespace with only loopback.
# SHARDS <n> splits such a whole-binary entry into n entries
# (<name>_<i>_of_<n>), each running every n-th case in a process of its own
# (Google Test's sharding), so that the cases of a long suite run side by
# side; each process sets up the binary's environment (a shared browser)
# once.
function(zorvane_gtest name)
    cmake_parse_arguments(ARG "XVFB;PULSEAUDIO;WHOLE;LOOPBACK_NETWORK" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    zorvane_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(env
        "ZORVANE_SOURCE_ROOT=${CMAKE_SOURCE_DIR}"
        "ZORVANE_BUILD_ROOT=${CMAKE_BINARY_DIR}"
        ${ARG_ENV})
    if(ARG_XVFB OR ARG_PULSEAUDIO OR ARG_WHOLE OR ARG_LOOPBACK_NETWORK)
        # One CTest entry for the whole binary.
        set(command $<TARGET_FILE:${name}>)
        if(ARG_XVFB)
            set(command ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh ${command})
        endif()
        if(ARG_PULSEAUDIO)
            set(command ${CMAKE_SOURCE_DIR}/tests/support/with-pulseaudio.sh ${command})
        endif()
        if(ARG_LOOPBACK_NETWORK)
            set(command ${CMAKE_SOURCE_DIR}/tests/support/with-loopback-network.sh ${command})
        endif()
        # Such an entry runs many cases, often with a browser or display:
        # CTest starts the costly ones first (until it has times of its own
        # from a run), so that none of them is left to run alone at the end.
        if(NOT ARG_SHARDS OR ARG_SHARDS EQUAL 1)
            add_test(NAME ${name} COMMAND ${command})
            set_tests_properties(${name} PROPERTIES
                LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}" COST ${ARG_TIMEOUT})
        else()
            math(EXPR last "${ARG_SHARDS} - 1")
            foreach(index RANGE ${last})
                math(EXPR number "${index} + 1")
                set(entry ${name}_${number}_of_${ARG_SHARDS})
                set(shard_env ${env} "GTEST_TOTAL_SHARDS=${ARG_SHARDS}" "GTEST_SHARD_INDEX=${index}")
                add_test(NAME ${entry} COMMAND ${command})
                set_tests_properties(${entry} PROPERTIES
                    LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${shard_env}" COST ${ARG_TIMEOUT})
            endforeach()
        endif()
    else()
        gtest_discover_tests(${name}
            PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
            DISCOVERY_TIMEOUT 60)
    endif()
endfunction()
