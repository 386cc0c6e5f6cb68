# Embedded frontend assets.
#
# zorvane_asset_table(<target> DIST_DIR <dir> FUNCTION <ns::name>
#                     [DEPENDS <target>...] [STAMP <file>])
#   A static library <target> holding the four files of a frontend build in
#   <dir> as one brotli-compressed platform::AssetTable, returned by the
#   generated function <ns::name>(), declared in the generated header
#   "zorvane_assets/<target>.h". DEPENDS names targets that write <dir>
#   during the build; STAMP a file they touch after each build, which makes
#   the embedder run again exactly when it changed. With DEPENDS but no
#   STAMP the embedder runs on every build (rewriting its output only when
#   the text changed). Without either, <dir> must exist when CMake runs and
#   its files are tracked one by one.
#
# zorvane_frontend_asset_table(<target> FUNCTION <ns::name>)
#   The same for the application's frontend: the output of the target
#   `frontend_dist` in ZORVANE_FRONTEND_DIST_DIR (re-embedded whenever
#   ZORVANE_FRONTEND_DIST_STAMP changes) when the frontend is part of the
#   build, else the stand-in page in tools/embed_assets/standin.
include_guard(GLOBAL)

if(NOT TARGET zorvane_embed_assets)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/embed_assets ${CMAKE_BINARY_DIR}/tools/embed_assets)
endif()

function(zorvane_asset_table target)
    cmake_parse_arguments(ARG "" "DIST_DIR;FUNCTION;STAMP" "DEPENDS" ${ARGN})
    if(NOT ARG_DIST_DIR OR NOT ARG_FUNCTION)
        message(FATAL_ERROR "zorvane_asset_table(${target}) needs DIST_DIR and FUNCTION")
    endif()
    set(generated ${CMAKE_BINARY_DIR}/generated/zorvane_assets)
    set(header ${generated}/${target}.h)
    set(source ${generated}/${target}.cpp)
    set(command $<TARGET_FILE:zorvane_embed_assets>
        --dist ${ARG_DIST_DIR} --source ${source} --header ${header} --function ${ARG_FUNCTION})
    if(ARG_STAMP)
        add_custom_command(OUTPUT ${header} ${source}
            COMMAND ${command}
            DEPENDS zorvane_embed_assets ${ARG_STAMP}
            COMMENT "Embedding the assets of ${ARG_DIST_DIR}"
            VERBATIM)
        add_custom_target(${target}_generate DEPENDS ${header} ${source})
        if(ARG_DEPENDS)
            add_dependencies(${target}_generate ${ARG_DEPENDS})
        endif()
    elseif(ARG_DEPENDS)
        add_custom_target(${target}_generate
            COMMAND ${command}
            BYPRODUCTS ${header} ${source}
            DEPENDS zorvane_embed_assets
            COMMENT "Embedding the assets of ${ARG_DIST_DIR}"
            VERBATIM)
        add_dependencies(${target}_generate ${ARG_DEPENDS})
    else()
        if(NOT IS_DIRECTORY ${ARG_DIST_DIR})
            message(FATAL_ERROR "zorvane_asset_table(${target}): ${ARG_DIST_DIR} does not exist")
        endif()
        file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${ARG_DIST_DIR}/*)
        add_custom_command(OUTPUT ${header} ${source}
            COMMAND ${command}
            DEPENDS zorvane_embed_assets ${inputs}
            COMMENT "Embedding the assets of ${ARG_DIST_DIR}"
            VERBATIM)
        add_custom_target(${target}_generate DEPENDS ${header} ${source})
    endif()
    add_library(${target} STATIC ${source})
    add_dependencies(${target} ${target}_generate)
    target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC zorvane_platform)
endfunction()

function(zorvane_frontend_asset_table target)
    cmake_parse_arguments(ARG "" "FUNCTION" "" ${ARGN})
    get_property(dist GLOBAL PROPERTY ZORVANE_FRONTEND_DIST_DIR)
    get_property(stamp GLOBAL PROPERTY ZORVANE_FRONTEND_DIST_STAMP)
    if(TARGET frontend_dist AND dist)
        if(stamp)
            zorvane_asset_table(${target} DIST_DIR ${dist} FUNCTION ${ARG_FUNCTION} DEPENDS frontend_dist STAMP ${stamp})
        else()
            zorvane_asset_table(${target} DIST_DIR ${dist} FUNCTION ${ARG_FUNCTION} DEPENDS frontend_dist)
        endif()
    else()
        message(STATUS "Frontend build not found: ${target} embeds the stand-in page")
        zorvane_asset_table(${target} DIST_DIR ${CMAKE_SOURCE_DIR}/tools/embed_assets/standin FUNCTION ${ARG_FUNCTION})
    endif()
endfunction()
