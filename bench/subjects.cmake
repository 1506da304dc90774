# The subject list of the 1.2 MB sample forum, built by the worker and shown
# in its dialog, against one line search over the same forum.
if(TARGET talvorn_app)
    talvorn_benchmark(NAME bench_subjects SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_subjects.cpp
                      LIBS talvorn_app)
    target_compile_definitions(bench_subjects PRIVATE
        TALVORN_SAMPLE_FORUM="${CMAKE_SOURCE_DIR}/samples/fora/TOOLERY/BIGTALK.FOR")
endif()
