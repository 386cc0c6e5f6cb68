zorvane_fuzzer(protocol_json SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/protocol_json_fuzz.cpp LIBS zorvane_core)
