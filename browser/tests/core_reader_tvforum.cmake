# tvforum on the command line: output lines and exit codes for the reader's
# commands, on a sample forum.
if(TARGET tvforum)
    set(TVFORUM_SAMPLE ${CMAKE_SOURCE_DIR}/samples/fora/TOOLERY/PRINTING.FOR)
    set(TVFORUM_CHECK ${CMAKE_CURRENT_LIST_DIR}/core_reader_tvforum_check.script)
    set(TVFORUM_HOME ${CMAKE_BINARY_DIR}/testhome/browser_tvforum)

    # tvforum_case(NAME rc regex args...)
    function(tvforum_case name rc regex)
        string(REPLACE ";" "|" joined "${ARGN}")
        add_test(NAME browser_tvforum_${name}
                 COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tvforum> "-DARGS=${joined}"
                         -DEXPECT_RC=${rc} "-DEXPECT_REGEX=${regex}" -P ${TVFORUM_CHECK})
        set_tests_properties(browser_tvforum_${name} PROPERTIES
            ENVIRONMENT "XDG_DATA_HOME=${TVFORUM_HOME}/data;XDG_CONFIG_HOME=${TVFORUM_HOME}/config")
    endfunction()

    tvforum_case(help 0 "  info FILE\n.*  find FILE TEXT.*Exit codes" --help)
    tvforum_case(info 0 "lines: [1-9][0-9]*\nread: whole\nappends: [1-9][0-9]*\nappended-at prefix: ----- PRINTING FORUM appended at\nmodified-at prefix: \\.\\.\\.\\.\\. PRINTING FORUM modified at\nlast append date: [0-9]+"
                 info ${TVFORUM_SAMPLE})
    tvforum_case(appends 0 "^[0-9]+\t[^\n]*\n[0-9]+\t" appends ${TVFORUM_SAMPLE})
    tvforum_case(find 0 "^[0-9]+:[0-9]+:[^\n]*[Ss][Uu][Bb][Jj][Ee][Cc][Tt]:" find ${TVFORUM_SAMPLE} SUBJECT:)
    tvforum_case(find_case_nothing 1 "^$" find ${TVFORUM_SAMPLE} SUBJECT: --case)
    tvforum_case(find_backward 0 "^[0-9]+:1:Subject:" find ${TVFORUM_SAMPLE} Subject: --backward)
    tvforum_case(missing_file 1 "does not exist or is not accessible" info /nonexistent/forum.for)
    tvforum_case(unknown_command 2 "unknown command" frobnicate)
    tvforum_case(find_usage 2 "usage: tvforum find" find ${TVFORUM_SAMPLE})
endif()
