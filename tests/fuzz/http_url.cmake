zorvane_fuzzer(http_url SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_url_fuzz.cpp LIBS zorvane_platform PkgConfig::CURL)
