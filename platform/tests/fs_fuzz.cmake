# libFuzzer target for DOS path qualification, lookup and conversion back
# from host paths.
talvorn_fuzzer(NAME fuzz_dospath
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_dospath.cpp
    LIBS talvorn_platform)
