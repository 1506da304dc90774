# libFuzzer target for the search lists of the environment (DPATH, PATH,
# LIBPATH), built by `make fuzz`.
talvorn_fuzzer(NAME fuzz_search_path
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_search_path.cpp
    LIBS talvorn_platform)
