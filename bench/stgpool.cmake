# Storage-pool allocation against the C library's malloc.
talvorn_benchmark(NAME bench_stgpool SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_stgpool.cpp LIBS stgpool talvorn_platform)
