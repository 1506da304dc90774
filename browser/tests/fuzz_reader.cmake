# libFuzzer target for the forum reader: random files read whole and with a
# fast start at a random position.  The model's sources are compiled into the
# fuzzer so they carry its coverage instrumentation.
set(BROWSER_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../core)
talvorn_fuzzer(NAME fuzz_reader
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_reader.cpp
            ${BROWSER_CORE_DIR}/reader.cpp
            ${BROWSER_CORE_DIR}/findline.cpp
            ${BROWSER_CORE_DIR}/prefixes.cpp
            ${BROWSER_CORE_DIR}/navigation.cpp
            ${BROWSER_CORE_DIR}/view.cpp
            ${BROWSER_CORE_DIR}/ui_sink.cpp
            ${BROWSER_CORE_DIR}/window_data.cpp
            ${BROWSER_CORE_DIR}/bookmark_ring.cpp
    LIBS talvorn_platform)
if(TARGET fuzz_reader)
    target_include_directories(fuzz_reader PRIVATE ${CMAKE_SOURCE_DIR})
endif()
