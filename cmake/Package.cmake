# The Debian package, made by CPack from the install rules:
#   cpack --config build/CPackConfig.cmake -G DEB    (or: scripts/package.sh)
# gives build/pagitools_<version>_<arch>.deb. Its dependencies come from
# dpkg-shlibdeps run on the installed programs; the programs are stripped
# (their debug information stays in the build folder); everything is owned
# by root and installed below /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PAGI_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${PAGI_DEVELOPER})
set(CPACK_PACKAGE_CONTACT ${PAGI_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PAGI_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PAGI_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The synopsis, and the long description that CPack puts below it
# (indented for the control file).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "format plain-text books for phones with a fixed-width reader")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pagitools prepares plain-text books for old mobile phones whose reader
shows text in lines of a fixed width. Paginor, the console formatter, joins
the lines of each paragraph, converts between code pages 866 and 1251 (and
reads UTF-8 or KOI8-R), breaks the text into lines of exactly the phone's
width with Russian hyphenation and justification, and writes the chunked,
LZ77-packed container that the phone opens. cmdSquozen is its packer,
Pagiview checks containers and shows their text as the phone will, and
Pagidesk is a window program that formats a whole list of books at once.")

include(CPack)
