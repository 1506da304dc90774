# The demo program of the window-system layer and the code it shares with its
# test.
add_library(winsys_demo_app STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/demo_app.cpp)
target_link_libraries(winsys_demo_app PUBLIC talvorn_winsys)
add_executable(winsys_demo ${CMAKE_CURRENT_SOURCE_DIR}/tests/demo_main.cpp)
target_link_libraries(winsys_demo PRIVATE winsys_demo_app)
talvorn_add_pictures(winsys_demo ${CMAKE_CURRENT_SOURCE_DIR}/tests/demo.qrc)
if(TARGET winsys_demo_test)
    target_link_libraries(winsys_demo_test PRIVATE winsys_demo_app)
    talvorn_add_pictures(winsys_demo_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/demo.qrc)
endif()
