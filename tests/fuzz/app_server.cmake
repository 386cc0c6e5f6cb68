zorvane_fuzzer(app_server SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app_server_fuzz.cpp LIBS zorvane_desktop)
