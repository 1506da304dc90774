# libFuzzer target for the path tokenizer, validation, qualification and
# part extraction.  Their sources are compiled into the fuzzer so they carry
# its coverage instrumentation.
talvorn_fuzzer(NAME fuzz_pathname
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_pathname.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/nls.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/pathname.cpp
    LIBS talvorn_platform)
if(TARGET fuzz_pathname)
    target_include_directories(fuzz_pathname PRIVATE ${CMAKE_SOURCE_DIR})
endif()
