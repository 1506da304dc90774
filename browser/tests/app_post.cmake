# The end-to-end posting test posts an append the browser composed through
# TVUPLD's dialog, TVSENDR and RELAYH32 to the simulated host served
# in-process by the terminal stand-in's servers.
if(TARGET browser_app_post_test)
    target_link_libraries(browser_app_post_test PRIVATE talvorn_upload tavterm_core)
    add_dependencies(browser_app_post_test relayh32 emuhll16 tvsendr)
endif()
