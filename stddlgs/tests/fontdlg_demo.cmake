# A program that runs one font dialog, for people and for screenshots.
add_executable(stddlgs_fontdemo ${CMAKE_CURRENT_SOURCE_DIR}/tests/fontdlg_demo.cpp)
target_link_libraries(stddlgs_fontdemo PRIVATE stddlgs talvorn_winsys talvorn_platform)
