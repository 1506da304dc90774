# Helpers shared by the modules' CMakeLists.txt files.

# talvorn_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI] [TIMEOUT seconds])
# One GoogleTest executable, registered with CTest as one test.  GUI tests run
# on Qt's offscreen platform; `make test` runs everything under a private
# D-Bus session bus.
function(talvorn_test)
    cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    # Each test has its own scratch home and its own namespace for named
    # shared memory and semaphores, so tests (and several build trees) run in
    # parallel without meeting each other's objects.
    string(MD5 tree_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tree_hash}" 0 8 tree_hash)
    set(home "${CMAKE_BINARY_DIR}/testhome/${T_NAME}")
    set(env "TALVORN_TEST=1"
            "TALVORN_IPC_NAMESPACE=t${tree_hash}-${T_NAME}"
            "XDG_CONFIG_HOME=${home}/config"
            "XDG_DATA_HOME=${home}/data"
            "XDG_RUNTIME_DIR=${home}/runtime")
    if(T_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# talvorn_fuzzer(NAME name SOURCES a.cpp LIBS lib1 [SEEDS directory])
# A libFuzzer target; built only with -DTALVORN_FUZZ=ON (clang), by `make fuzz`
# (the target `fuzzers` builds them all).  The libraries it links carry the
# same instrumentation (see the top CMakeLists.txt), so the fuzzer sees their
# coverage and the sanitizers check their code.  SEEDS names a directory of
# example inputs kept with the sources; scripts/run-fuzzers reads them
# besides the target's corpus (fuzzers/<name>.seeds holds its path).
if(TALVORN_FUZZ)
    add_custom_target(fuzzers)
endif()
function(talvorn_fuzzer)
    cmake_parse_arguments(F "" "NAME;SEEDS" "SOURCES;LIBS" ${ARGN})
    if(NOT TALVORN_FUZZ)
        return()
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
    add_dependencies(fuzzers ${F_NAME})
    set(seeds_file ${CMAKE_BINARY_DIR}/fuzzers/${F_NAME}.seeds)
    if(F_SEEDS)
        file(WRITE ${seeds_file} "${F_SEEDS}\n")
    else()
        file(REMOVE ${seeds_file})
    endif()
endfunction()
