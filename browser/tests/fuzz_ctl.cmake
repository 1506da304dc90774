# libFuzzer target for the control file parser (built by `make fuzz`).  The
# parser's source is compiled into the fuzzer so it carries the coverage
# instrumentation.
talvorn_fuzzer(NAME fuzz_control_file
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ctl.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../core/control_file.cpp
    LIBS talvorn_platform)
if(TARGET fuzz_control_file)
    target_include_directories(fuzz_control_file PRIVATE ${CMAKE_SOURCE_DIR})
endif()
