# What `cmake --install` (and `make install`) puts under the prefix, and the
# Debian package of the same layout (`cpack -G DEB`):
#
#   bin/<program>                       a link to the program in lib/talvorn
#   lib/talvorn/                        the programs, the suite libraries
#                                       beside them, the help libraries and
#                                       the programs' pictures (<program>-res/)
#   share/applications/<program>.desktop   menu entries of the windowed programs
#   share/icons/hicolor/<size>/apps/<program>.png
#
# lib/talvorn is laid out as the build's bin directory, so a program finds
# its libraries (RPATH $ORIGIN), help libraries and pictures beside itself in
# both.  Tests, stand-ins and tools are not installed.

set(TALVORN_INSTALL_DIR lib/talvorn)
set(TALVORN_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/desktop)
set(TALVORN_ICON_SIZES 16x16 32x32 48x48 128x128)

# The suite's programs; the windowed ones have a menu entry and an icon.
set(TALVORN_WINDOWED_PROGRAMS talvorn tvupld tvdnload)
set(TALVORN_CONSOLE_PROGRAMS tvsendr tvrecvr)
# The suite libraries the programs load or link.
set(TALVORN_LIBRARIES talvorn_platform talvorn_winsys talvorn_winsys_printer stgpool stddlgs
    relayh32)

# bin/<program>, a relative link into lib/talvorn, made in the build tree and
# installed as a link.
function(talvorn_install_program_link program)
    set(link ${CMAKE_BINARY_DIR}/install-links/${program})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
    file(CREATE_LINK ../${TALVORN_INSTALL_DIR}/${program} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION bin)
endfunction()

# share/applications/<program>.desktop: the entry's Exec names the program in
# the prefix it is installed into, which is known only at install time.
function(talvorn_install_desktop_entry program)
    set(template ${TALVORN_DESKTOP_DIR}/${program}.desktop.in)
    # Staged per destination, so that installs into two prefixes at once
    # (a test and the package) do not share the file.
    install(CODE "
        set(TALVORN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
        string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        set(staged \"${CMAKE_BINARY_DIR}/desktop/\${destination}/${program}.desktop\")
        file(READ \"${template}\" entry)
        string(CONFIGURE \"\${entry}\" entry @ONLY)
        file(WRITE \"\${staged}\" \"\${entry}\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\"
             TYPE FILE FILES \"\${staged}\")")
    foreach(size ${TALVORN_ICON_SIZES})
        install(FILES ${TALVORN_DESKTOP_DIR}/icons/${size}/${program}.png
                DESTINATION share/icons/hicolor/${size}/apps)
    endforeach()
endfunction()

foreach(program ${TALVORN_WINDOWED_PROGRAMS} ${TALVORN_CONSOLE_PROGRAMS})
    # TVUPLD, TVDNLOAD and the transfer programs join the install (with the
    # menu entries and icons already in desktop/) as soon as their targets
    # exist.
    if(NOT TARGET ${program})
        continue()
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${TALVORN_INSTALL_DIR})
    talvorn_install_program_link(${program})
    if(program IN_LIST TALVORN_WINDOWED_PROGRAMS)
        talvorn_install_desktop_entry(${program})
    endif()
endforeach()

foreach(library ${TALVORN_LIBRARIES})
    if(TARGET ${library})
        install(TARGETS ${library} LIBRARY DESTINATION ${TALVORN_INSTALL_DIR})
    endif()
endforeach()

# Help libraries and pictures, from beside the programs in the build, where
# each program's build puts them.
foreach(help TALVORN.HLP TVUPLD.HLP TVDNLOAD.HLP)
    install(FILES ${CMAKE_BINARY_DIR}/bin/${help} DESTINATION ${TALVORN_INSTALL_DIR} OPTIONAL)
endforeach()
foreach(program ${TALVORN_WINDOWED_PROGRAMS})
    if(TARGET ${program})
        install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/${program}-res DESTINATION ${TALVORN_INSTALL_DIR}
                OPTIONAL)
    endif()
endforeach()

# The install into a scratch prefix with the installed browser's first run,
# and the package; both check the layout above.
if(TARGET talvorn)
    add_test(NAME install_test COMMAND ${TALVORN_DESKTOP_DIR}/tests/install-test
                                       ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    add_test(NAME package_test COMMAND ${TALVORN_DESKTOP_DIR}/tests/package-test
                                       ${CMAKE_BINARY_DIR})
    set_tests_properties(install_test package_test PROPERTIES TIMEOUT 300)
endif()
# Every program and script says what it does on --help.
add_test(NAME help_test COMMAND ${TALVORN_DESKTOP_DIR}/tests/help-test ${CMAKE_BINARY_DIR}
                                ${CMAKE_SOURCE_DIR})
set_tests_properties(help_test PROPERTIES TIMEOUT 300)

# The Debian package: the same files under /usr, its dependencies found by
# dpkg-shlibdeps from what the programs and libraries link.
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "Talvorn developers <talvorn@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop suite for reading and contributing to host conference fora")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Besides the libraries: the toolkit's display plugins and a fixed-pitch face
# to draw fora with; printing goes through the CUPS client.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
