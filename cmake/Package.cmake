# `cpack -G DEB` in a build folder (scripts/package does it all) makes tavrik's Debian package
# from what `cmake --install` puts under /usr, with the package's own files (copyright,
# changelog, lintian overrides) that only the package installs.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/model/version.hpp TAVRIK_VERSION_LINE
  REGEX "CLI_VERSION = \"[^\"]+\"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" TAVRIK_VERSION "${TAVRIK_VERSION_LINE}")
# Debian spells a pre-release with "~", which sorts before the release itself: 0.1.0~alpha.1.
# Without a "-" the version is a native one: the package is made here, from these sources.
string(REPLACE "-" "~" TAVRIK_DEB_VERSION "${TAVRIK_VERSION}")

set(TAVRIK_PACKAGE_MAINTAINER "tavrik maintainers <maintainers@tavrik.example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrik)
set(CPACK_PACKAGE_VERSION ${TAVRIK_DEB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${TAVRIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test an ESP32 access point and two-board Wi-Fi recovery")
# The summary is the synopsis line; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tavrik drives a small test bench of two ESP32 boards on USB serial ports,
both running its tester firmware. The tester runs a Wi-Fi access point and
an MQTT broker; the target, the device under test, joins it. tavrik cuts the
access point for a case's outage, records how the target recovers, and
judges every trial pass, fail or inconclusive; the exit status is the
verdict and reports are JSON files that are never overwritten.
.
It also checks a tester board alone, replays and compares saved runs,
exports them as JUnit XML or an HTML page, lists serial ports, and judges
built-in recovery traces offline. The package includes tavrik-sim, a
simulator of both boards on pseudo-terminals, and shell completions for
bash, zsh and fish.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The C library is all the executables leave to the dynamic loader (cmake/StaticRuntime.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")

# The package's own files, installed only into the package (component "deb").
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb)
set(TAVRIK_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
string(TIMESTAMP TAVRIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TAVRIK_PACKAGE_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${TAVRIK_PACKAGE_DIR}/changelog.gz
  COMMAND ${TAVRIK_GZIP} -9nkf ${TAVRIK_PACKAGE_DIR}/changelog
  DEPENDS ${TAVRIK_PACKAGE_DIR}/changelog
  VERBATIM)
add_custom_target(tavrik_package_files ALL DEPENDS ${TAVRIK_PACKAGE_DIR}/changelog.gz)
add_dependencies(tavrik tavrik_package_files)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TAVRIK_PACKAGE_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrik COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tavrik
  COMPONENT deb EXCLUDE_FROM_ALL)

include(CPack)
