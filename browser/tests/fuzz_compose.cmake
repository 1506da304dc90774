# libFuzzer target for the append composer (built by `make fuzz`): the
# composer's source is compiled into the fuzzer for its coverage; the rest of
# the browser core comes from its library.
talvorn_fuzzer(NAME fuzz_compose
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_compose.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../core/compose.cpp
    LIBS talvorn_browser_core talvorn_platform)
if(TARGET fuzz_compose)
    target_include_directories(fuzz_compose PRIVATE ${CMAKE_SOURCE_DIR})
endif()
