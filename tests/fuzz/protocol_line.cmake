zorvane_fuzzer(protocol_line SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/protocol_line_fuzz.cpp LIBS zorvane_core)
