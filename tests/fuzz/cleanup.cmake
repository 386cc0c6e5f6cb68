zorvane_fuzzer(cleanup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cleanup_fuzz.cpp LIBS zorvane_core)
