# libFuzzer targets (built by `make fuzz`) for what browser/core reads from
# outside: reading positions, settings and the registered fora list from the
# profiles, "Ref:" lines of a forum, and drop lists from other programs.
foreach(target position settings registered references drop_list)
    talvorn_fuzzer(NAME fuzz_${target}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_${target}.cpp
        LIBS talvorn_browser_core)
endforeach()
