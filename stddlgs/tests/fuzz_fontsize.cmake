# libFuzzer target for the font dialog's point sizes (typed sizes and the
# words of a caller's size list).
talvorn_fuzzer(NAME fuzz_fontsize
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_fontsize.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/fontdlg_size.cpp)
if(TARGET fuzz_fontsize)
    target_include_directories(fuzz_fontsize PRIVATE ${CMAKE_SOURCE_DIR})
endif()
