# The session helper tests serve the simulated host in-process and load both
# HLLAPI libraries by name, so those are built first.
if(TARGET hostlib_host_session_test)
    target_link_libraries(hostlib_host_session_test PRIVATE tavterm_core)
    add_dependencies(hostlib_host_session_test relayh32 emuhll16)
endif()
