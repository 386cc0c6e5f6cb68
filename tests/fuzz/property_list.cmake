zorvane_fuzzer(property_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/property_list_fuzz.cpp LIBS zorvane_desktop)
