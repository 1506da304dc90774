# The browser program talvorn: its windows in a static library (the tests
# link it without main), the program, its resources next to it and its tests.
file(GLOB TALVORN_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp)
list(FILTER TALVORN_APP_SOURCES EXCLUDE REGEX "/main\\.cpp$")
if(TALVORN_APP_SOURCES AND TARGET talvorn_winsys AND TARGET stddlgs)
    add_library(talvorn_app STATIC ${TALVORN_APP_SOURCES})
    target_include_directories(talvorn_app PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(talvorn_app PUBLIC talvorn_browser_core talvorn_winsys stddlgs talvorn_editor)

    # Pictures, pointer and help library beside the program.
    file(GLOB TALVORN_APP_RESOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/*)
    set(TALVORN_RESOURCE_OUTPUTS)
    foreach(resource ${TALVORN_APP_RESOURCES})
        get_filename_component(resource_name ${resource} NAME)
        if(resource_name STREQUAL "TALVORN.HLP")
            set(target_path ${CMAKE_BINARY_DIR}/bin/TALVORN.HLP)
        else()
            set(target_path ${CMAKE_BINARY_DIR}/bin/talvorn-res/${resource_name})
        endif()
        add_custom_command(OUTPUT ${target_path}
                           COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${target_path}
                           DEPENDS ${resource})
        list(APPEND TALVORN_RESOURCE_OUTPUTS ${target_path})
    endforeach()
    add_custom_target(talvorn_resources ALL DEPENDS ${TALVORN_RESOURCE_OUTPUTS})
    add_dependencies(talvorn_app talvorn_resources)

    add_executable(talvorn ${CMAKE_CURRENT_SOURCE_DIR}/app/main.cpp)
    target_link_libraries(talvorn PRIVATE talvorn_app)

    file(GLOB TALVORN_APP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_*_test.cpp)
    foreach(test_source ${TALVORN_APP_TESTS})
        get_filename_component(test_name ${test_source} NAME_WE)
        talvorn_test(NAME browser_${test_name} SOURCES ${test_source}
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/app_fixture.cpp LIBS talvorn_app GUI)
    endforeach()
endif()

# The host program tests start their programs only when the relay library can
# be loaded.
if(TARGET browser_app_open_test AND TARGET relayh32)
    add_dependencies(browser_app_open_test relayh32)
endif()

# tvdemo prepares the demonstration setup `make run` starts the browser in.
if(TARGET talvorn_browser_core)
    add_executable(tvdemo ${CMAKE_CURRENT_SOURCE_DIR}/app/demo/tvdemo.cpp)
    target_link_libraries(tvdemo PRIVATE talvorn_browser_core)
endif()
