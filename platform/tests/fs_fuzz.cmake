# libFuzzer target for DOS path qualification, lookup and conversion back
# from host paths.  The namespace sources are compiled into the fuzzer so
# they carry its coverage instrumentation.
talvorn_fuzzer(NAME fuzz_dospath
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz_dospath.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/dosfs_drives.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/dosfs_paths.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/dosfs_files.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/dosfs_find.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/errors.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/codepage.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/codepage_tables.cpp)
if(TARGET fuzz_dospath)
    target_include_directories(fuzz_dospath PRIVATE ${CMAKE_SOURCE_DIR})
endif()
