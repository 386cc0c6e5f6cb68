zorvane_fuzzer(websocket_frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/websocket_frame_fuzz.cpp LIBS zorvane_desktop)
