# libFuzzer target for the append composer (built by `make fuzz`).
talvorn_fuzzer(NAME fuzz_compose
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_compose.cpp
    LIBS talvorn_browser_core)
