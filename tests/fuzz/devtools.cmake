zorvane_fuzzer(devtools SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/devtools_fuzz.cpp LIBS zorvane_desktop)
