zorvane_fuzzer(archive_plan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_plan_fuzz.cpp LIBS zorvane_desktop)
