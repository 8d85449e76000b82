# The install layout of a desktop program, in the folders GNUInstallDirs
# names: the programs in bin/ (each subfolder installs its own), and here
# the manual pages, the desktop entry, the icon in every usual size, the
# AppStream metadata and the documents. Everything generated (roff pages,
# PNG icons, compressed files) is built into ${CMAKE_BINARY_DIR}/packaging
# as part of the default target.
#
# Included before the subfolders, so that CMAKE_INSTALL_BINDIR is known to
# their install() rules.
include(GNUInstallDirs)

set(PAGI_PACKAGE_NAME pagitools)
set(PAGI_APP_ID org.example.Pagidesk)
set(PAGI_HOMEPAGE "https://example.org/pagitools" CACHE STRING
    "Home page named by the package and the AppStream metadata; the screenshots lie below it")
set(PAGI_DEVELOPER "Pagitools developers" CACHE STRING "Developer named by the AppStream metadata")
set(PAGI_MAINTAINER "Pagitools developers <pagitools@example.org>" CACHE STRING
    "Maintainer of the Debian package and of its changelog")
# The date of this release: the manual pages carry it, so that the same
# sources always give the same pages (scdoc reads SOURCE_DATE_EPOCH).
set(PAGI_RELEASE_EPOCH 1797897600)  # 2026-12-22 00:00 UTC

# Installed programs are built hardened, as Debian builds its packages
# (dpkg-buildflags): checked string and memory calls where the compiler can
# check them, and the relocations resolved and made read-only at start. Not
# in the sanitizer and fuzzing builds, whose own checks cover this.
if(NOT PAGI_SANITIZE AND NOT PAGI_BUILD_FUZZ)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

set(PAGI_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PAGI_PACKAGE_NAME})
set(pagi_packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(pagi_packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pagi_packaging_out})

find_program(PAGI_SCDOC scdoc REQUIRED)
find_program(PAGI_GZIP gzip REQUIRED)

set(pagi_man_programs Paginor cmdSquozen Pagiview)
if(PAGI_BUILD_GUI)
  list(APPEND pagi_man_programs Pagidesk)
endif()

# Manual pages: scdoc source to roff, then gzip -9n (no name, no time stamp),
# as Debian keeps them.
set(pagi_generated)
foreach(program IN LISTS pagi_man_programs)
  set(source ${pagi_packaging_src}/man/${program}.1.scd)
  set(page ${pagi_packaging_out}/${program}.1)
  add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${PAGI_RELEASE_EPOCH}
              sh -c "\"$1\" < \"$2\" > \"$3\"" scdoc ${PAGI_SCDOC} ${source} ${page}
      COMMAND ${PAGI_GZIP} -9nkf ${page}
      DEPENDS ${source}
      COMMENT "Manual page ${program}(1)"
      VERBATIM)
  list(APPEND pagi_generated ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog in Debian's format, compressed as Debian expects it.
configure_file(${pagi_packaging_src}/changelog.in ${pagi_packaging_out}/changelog @ONLY)
add_custom_command(
    OUTPUT ${pagi_packaging_out}/changelog.gz
    COMMAND ${PAGI_GZIP} -9nkf ${pagi_packaging_out}/changelog
    DEPENDS ${pagi_packaging_out}/changelog
    VERBATIM)
list(APPEND pagi_generated ${pagi_packaging_out}/changelog.gz)
install(FILES ${pagi_packaging_out}/changelog.gz ${pagi_packaging_src}/copyright
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${PAGI_DOCDIR})
# The pages the README links to, beside it as in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${PAGI_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# Where lintian's verdict on the package is knowingly not followed.
install(FILES ${pagi_packaging_src}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${PAGI_PACKAGE_NAME})

if(PAGI_BUILD_GUI)
  find_program(PAGI_RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_svg ${pagi_packaging_src}/pagidesk.svg)
  set(icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${icon_svg} DESTINATION ${icon_dir}/scalable/apps)
  # The sizes the freedesktop icon theme lists for applications.
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${pagi_packaging_out}/icons/${size}x${size}/pagidesk.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${pagi_packaging_out}/icons/${size}x${size}
        COMMAND ${PAGI_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Icon ${size}x${size}"
        VERBATIM)
    list(APPEND pagi_generated ${png})
    install(FILES ${png} DESTINATION ${icon_dir}/${size}x${size}/apps)
  endforeach()

  install(FILES ${pagi_packaging_src}/${PAGI_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  configure_file(${pagi_packaging_src}/${PAGI_APP_ID}.metainfo.xml.in
                 ${pagi_packaging_out}/${PAGI_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${pagi_packaging_out}/${PAGI_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()

add_custom_target(packaging_files ALL DEPENDS ${pagi_generated})
