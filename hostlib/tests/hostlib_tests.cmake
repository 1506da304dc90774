# The session helper tests serve the simulated host in-process and load both
# HLLAPI libraries by name, so those are built first.
if(TARGET hostlib_host_session_test)
    target_link_libraries(hostlib_host_session_test PRIVATE tavterm_core)
    add_dependencies(hostlib_host_session_test relayh32 emuhll16)
endif()
# The posting tests start TVSENDR, which reaches the in-process host through
# RELAYH32.
if(TARGET hostlib_posting_test)
    target_link_libraries(hostlib_posting_test PRIVATE tavterm_core)
    add_dependencies(hostlib_posting_test relayh32 emuhll16 tvsendr)
endif()

# libFuzzer target (built by `make fuzz`): append files made ready for the host.
talvorn_fuzzer(NAME hostlib_upload_text_fuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_upload_text.cpp
               LIBS talvorn_hllapi)
