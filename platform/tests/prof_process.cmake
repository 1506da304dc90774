# prof_argvdump: the child program the process tests start.  It lands in
# build/bin beside the test, where the test finds it.
add_executable(prof_argvdump ${CMAKE_CURRENT_SOURCE_DIR}/tests/prof_argvdump.cpp)
if(TARGET platform_process_test)
    add_dependencies(platform_process_test prof_argvdump)
endif()
