# Install rules and the Debian package. `cmake --install build --prefix P` gives a working tree:
# the programs in P/bin, the distribution folder (the installer, its command interpreter and
# files.zip) in P/lib/pelkorv7 with P/bin/pk7-install pointing at its installer, the man pages,
# the systemd user units and the documentation.
include(GNUInstallDirs)

set(PK7_DIST_INSTALL_DIR lib/pelkorv7)

install(TARGETS Pelkorv7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool pk7-rmob pk7-raw pk7-events pk7-setup)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS pk7_install pk7_command RUNTIME DESTINATION ${PK7_DIST_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/dist/files.zip DESTINATION ${PK7_DIST_INSTALL_DIR})
install(PROGRAMS systemd/pk7-wait-clock systemd/pk7-rmob-upload
        DESTINATION ${PK7_DIST_INSTALL_DIR})
# coreutils owns /usr/bin/install: the installer is reached as pk7-install. It finds files.zip
# and its interpreter beside its real path.
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pk7-install\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK ../${PK7_DIST_INSTALL_DIR}/install \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")")

# The units name the installed programs, so they are made for the prefix.
foreach(unit pelkorv7.service pk7-rmob-upload.service pk7-rmob-upload.timer)
  configure_file(systemd/${unit}.in ${CMAKE_BINARY_DIR}/systemd/${unit} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/systemd/${unit} DESTINATION lib/systemd/user)
endforeach()

foreach(page Pelkorv7.1 pk7-install.1 pk7-setup.1 pk7-rmob.1 pk7-raw.1 pk7-events.1 host.conf.5)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page})
  list(APPEND PK7_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man ALL DEPENDS ${PK7_MAN_PAGES})

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelkorv7)
install(FILES cmake/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelkorv7)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/cmake/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/changelog)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelkorv7)

# The Debian package, for the build machine's architecture (scripts/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelkorv7)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pelkorv7 developers <pelkorv7@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radio meteor echo counting station")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "counts meteor echoes from an interface box on a serial port or the sound\n\
input, draws the signal trace and the day's histogram, and writes the hourly,\n\
ten-minute and monthly count files that observers exchange; with station\n\
tools and systemd user units.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
