# libFuzzer target for the control file parser (built by `make fuzz`).
talvorn_fuzzer(NAME fuzz_control_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ctl.cpp
    LIBS talvorn_browser_core)
