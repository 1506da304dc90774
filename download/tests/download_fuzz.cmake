# libFuzzer target for the list files and host screens TVDNLOAD reads.
talvorn_fuzzer(NAME fuzz_forum_lines
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_forum_lines.cpp
    LIBS talvorn_download)
