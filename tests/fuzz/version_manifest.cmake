zorvane_fuzzer(version_manifest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/version_manifest_fuzz.cpp LIBS zorvane_desktop)
