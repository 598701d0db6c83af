# `make package`: a .deb of everything installed above.
set(SONMIRA_MAINTAINER "Sonmira maintainers <maintainers@sonmira.invalid>"
    CACHE STRING "The Maintainer field of the .deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonmira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SONMIRA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What dh_strip and dh_lintian would add to the staged files.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/package_stage.cmake)
set(CPACK_SONMIRA_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_SONMIRA_DIST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter for raw PCM, WAV, AIFF and Sun .au audio, without decoding")
# CPack puts the summary first and indents these lines as dpkg wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Sonmira converts raw PCM, WAV (RIFF, RIFX, RF64 and BW64), AIFF, AIFF-C and
Sun .au audio: integer samples of 8 to 32 bits, 32- and 64-bit float, u-law
and A-law, in 1 to 64 channels, big- or little-endian. It swaps the bytes of
samples, reorders channels, splits an interleaved file into one mono file per
channel, joins mono files into one file of as many channels, and writes WAV
and AIFF headers. Samples are moved, never decoded: every sample frame's
bytes are put in a fixed new order (and between 8-bit WAV, which is unsigned,
and signed 8-bit AIFF or raw, each sample's top bit is flipped).

The package holds the window, sonmira, which converts 16- and 24-bit mono,
dual mono and stereo files, and sonmira-cli, which converts all of the above
from a terminal.")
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
