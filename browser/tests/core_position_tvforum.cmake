# tvforum's reading-position commands on a sample forum: save a position on
# its last append, read it back, reopen the unchanged forum, list it.
if(TARGET tvforum)
    # A copy on the test's C: drive keeps the registered name short.
    set(POSITION_SAMPLE "C:\\HOSTNEWS\\OUTAGES.FOR")
    set(POSITION_CHECK ${CMAKE_CURRENT_LIST_DIR}/core_reader_tvforum_check.script)
    set(POSITION_HOME ${CMAKE_BINARY_DIR}/testhome/browser_tvforum_position)
    set(POSITION_PROFILE ${POSITION_HOME}/data/positions.ini)
    file(MAKE_DIRECTORY ${POSITION_HOME}/data)
    file(COPY ${CMAKE_SOURCE_DIR}/samples/fora/HOSTNEWS/OUTAGES.FOR
         DESTINATION ${POSITION_HOME}/data/talvorn/c/HOSTNEWS)

    # position_case(NAME rc regex fixture-role args...)
    function(position_case name rc regex role)
        string(REPLACE ";" "|" joined "${ARGN}")
        add_test(NAME browser_tvforum_${name}
                 COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tvforum> "-DARGS=${joined}"
                         -DEXPECT_RC=${rc} "-DEXPECT_REGEX=${regex}" -P ${POSITION_CHECK})
        set_tests_properties(browser_tvforum_${name} PROPERTIES
            ENVIRONMENT "XDG_DATA_HOME=${POSITION_HOME}/data;XDG_CONFIG_HOME=${POSITION_HOME}/config;PATH=/nonexistent"
            ${role} tvforum_positions)
    endfunction()

    # Every run starts from a new profile file.
    add_test(NAME browser_tvforum_positions_clean
             COMMAND ${CMAKE_COMMAND} -E rm -f ${POSITION_PROFILE} ${POSITION_PROFILE}-wal
                     ${POSITION_PROFILE}-shm)
    set_tests_properties(browser_tvforum_positions_clean PROPERTIES
                         FIXTURES_SETUP tvforum_positions_clean)

    position_case(save 0 "NextAppLine: 913\nIsLastAppend: 1\n.*LastAppDate: 130719073401"
                  FIXTURES_SETUP save ${POSITION_PROFILE} ${POSITION_SAMPLE} 913)
    position_case(position 0 "TopAppDate: 05:34:02 on 93/07/18\nTopAppLine: 897\n"
                  FIXTURES_REQUIRED position ${POSITION_PROFILE} ${POSITION_SAMPLE})
    position_case(reopen 0 "load: fast start\n.*message line: No new appends since last time\none-append view: on\ntop line: 898\n"
                  FIXTURES_REQUIRED reopen ${POSITION_PROFILE} ${POSITION_SAMPLE})
    position_case(registered 0 "^---------- Fully Viewed\n  OUTAGES        HOSTNEWS   [0-9][0-9].[0-9][0-9].[0-9][0-9]    40k    0k\n1 Fora \\(0 files changed\\)"
                  FIXTURES_REQUIRED registered ${POSITION_PROFILE})
    position_case(subjects 0 "^   2      2 Sorting the subject list \\(summary\\)\n  14     21 Re: .*\n19 Subjects\\.\n"
                  FIXTURES_REQUIRED subjects ${POSITION_SAMPLE})
    position_case(position_no_profile 1 "no such profile file"
                  FIXTURES_REQUIRED position ${POSITION_HOME}/none.ini ${POSITION_SAMPLE})
    position_case(save_usage 2 "usage: tvforum save" FIXTURES_REQUIRED save ${POSITION_PROFILE})
endif()
if(TEST browser_tvforum_save)
    set_tests_properties(browser_tvforum_save PROPERTIES FIXTURES_REQUIRED tvforum_positions_clean)
endif()

# The references test also follows the references of a sample forum.
if(TARGET browser_core_references_test)
    target_compile_definitions(browser_core_references_test PRIVATE
        TALVORN_SAMPLE_FORA="${CMAKE_SOURCE_DIR}/samples/fora")
endif()
