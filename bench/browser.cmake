# Benchmarks of the browser core: the forum reader and the line search,
# each against a plain loop over the same bytes.
talvorn_benchmark(NAME bench_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_reader.cpp
                  LIBS talvorn_browser_core)
target_compile_definitions(bench_reader PRIVATE
    TALVORN_SAMPLE_FORUM="${CMAKE_SOURCE_DIR}/samples/fora/TOOLERY/BIGTALK.FOR")

# Listing the registered fora against stat calls on the same files.
talvorn_benchmark(NAME bench_registered SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_registered.cpp
                  LIBS talvorn_browser_core)
