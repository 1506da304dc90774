# A program that runs one open dialog, for people and for screenshots.
add_executable(stddlgs_demo ${CMAKE_CURRENT_SOURCE_DIR}/tests/filedlg_demo.cpp)
target_link_libraries(stddlgs_demo PRIVATE stddlgs talvorn_winsys talvorn_platform)
