zorvane_fuzzer(dictionary_import SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dictionary_import_fuzz.cpp LIBS zorvane_desktop)
