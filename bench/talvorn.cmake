# The browser's start (fast start on the 1.2 MB sample forum) against the
# smallest windowed program, and a full scroll by Page Down.
if(TARGET talvorn_app)
    add_executable(talvorn_bare_window ${CMAKE_CURRENT_LIST_DIR}/bench_talvorn_bare.cpp)
    target_link_libraries(talvorn_bare_window PRIVATE talvorn_winsys)
    add_executable(talvorn_plain_window ${CMAKE_CURRENT_LIST_DIR}/bench_talvorn_plain.cpp)
    target_link_libraries(talvorn_plain_window PRIVATE Qt6::Widgets)
    talvorn_benchmark(NAME bench_talvorn SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_talvorn.cpp
                      LIBS talvorn_app)
    target_compile_definitions(bench_talvorn PRIVATE TALVORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(bench_talvorn talvorn_bare_window talvorn_plain_window talvorn tvdemo)
endif()
