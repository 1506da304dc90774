# The second process of the two-process tests of the cross-process objects.
add_executable(platform_ipc_child ${CMAKE_CURRENT_LIST_DIR}/ipc_child.cpp)
target_link_libraries(platform_ipc_child PRIVATE talvorn_platform)
foreach(test_target platform_ipc_test platform_ipc_namespace_test platform_segments_test)
    if(TARGET ${test_target})
        add_dependencies(${test_target} platform_ipc_child)
    endif()
endforeach()
