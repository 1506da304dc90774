# libFuzzer target for help library files (built by `make fuzz`).
talvorn_fuzzer(NAME fuzz_help_library
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_help_library.cpp
    LIBS talvorn_winsys
    SEEDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_help_library)
