# libFuzzer targets (built by `make fuzz`) for what browser/core reads from
# outside: reading positions, settings and the registered fora list from the
# profiles, "Ref:" lines of a forum, and drop lists from other programs.
# Example inputs, where a target has them, are in fuzz_seeds/<target>.
foreach(target position settings registered references drop_list)
    set(seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds/fuzz_${target})
    if(NOT IS_DIRECTORY ${seeds})
        set(seeds "")
    endif()
    talvorn_fuzzer(NAME fuzz_${target}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_${target}.cpp
        LIBS talvorn_browser_core
        SEEDS ${seeds})
endforeach()
