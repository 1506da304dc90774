# The module tests load libproftestmod.so by module name PROFTESTMOD; it is
# built into build/bin beside the test program, which is the program
# directory the module lookup searches.
add_library(proftestmod SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/prof_testmodule.cpp)
set_target_properties(proftestmod PROPERTIES PREFIX "lib" OUTPUT_NAME "proftestmod")
if(TARGET platform_module_test)
    add_dependencies(platform_module_test proftestmod)
endif()
