zorvane_fuzzer(hub_reply SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hub_reply_fuzz.cpp LIBS zorvane_platform)
