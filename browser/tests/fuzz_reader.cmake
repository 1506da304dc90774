# libFuzzer target for the forum reader: random files read whole and with a
# fast start at a random position.
talvorn_fuzzer(NAME fuzz_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reader.cpp
    LIBS talvorn_browser_core)
