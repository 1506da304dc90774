# The registry tests: a second program for the two-process test, and the
# same layer run without a session bus.
add_executable(winsys_registry_child ${CMAKE_CURRENT_SOURCE_DIR}/tests/registry_child.cpp)
target_link_libraries(winsys_registry_child PRIVATE talvorn_winsys)
if(TARGET winsys_registry_test)
    target_compile_definitions(winsys_registry_test PRIVATE
        REGISTRY_CHILD="$<TARGET_FILE:winsys_registry_child>")
    add_dependencies(winsys_registry_test winsys_registry_child)
endif()

talvorn_test(NAME winsys_registry_nobus_test
             SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/registry_nobus.cpp
             LIBS talvorn_winsys GUI)
set_property(TEST winsys_registry_nobus_test APPEND PROPERTY ENVIRONMENT_MODIFICATION
             "DBUS_SESSION_BUS_ADDRESS=unset:" "DISPLAY=unset:" "DBUS_STARTER_ADDRESS=unset:")
