# `make package`: a .deb of everything installed above.
set(SONMIRA_MAINTAINER "Sonmira maintainers <maintainers@sonmira.invalid>"
    CACHE STRING "The Maintainer field of the .deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonmira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SONMIRA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter for raw PCM, WAV and AIFF audio files")
# CPack puts the summary first and indents these lines as dpkg wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Sonmira converts 16- and 24-bit audio between headerless PCM, WAV and AIFF.
It swaps the byte order of samples, exchanges the two stereo channels,
splits a stereo file into two mono files and joins two mono files into one
stereo file, all by one fixed reordering of the bytes of every sample frame.

The package holds the window, sonmira, and the same conversions from a
terminal, sonmira-cli.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps names the Qt 6, C++ and C runtime packages the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Every package names its copyright and its changes in its own documentation
# directory; `make install` puts them there too, so that both hold the same.
# The changelog's newest entry is this version and revision.
install(FILES copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(changelog.Debian.in ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY)
sonmira_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
