# What `cmake --install` puts where, and the Debian package CPack makes of it.
include(GNUInstallDirs)

# Dates the release in the manual page and the AppStream file.
set(PREVIEW_RELEASE_DATE 2026-12-23)

set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PREVIEW_APP_ID org.zeltrax.preview)
configure_file(${PACKAGING_DIR}/preview.6.in ${CMAKE_BINARY_DIR}/packaging/preview.6 @ONLY)
configure_file(${PACKAGING_DIR}/${PREVIEW_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${PREVIEW_APP_ID}.metainfo.xml @ONLY)

install(TARGETS preview preview-capture preview-mkdata RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PREVIEW_DATA_DIR}/preview.gfx ${PREVIEW_DATA_DIR}/preview1.sfx ${PREVIEW_DATA_DIR}/preview2.sfx
              ${PREVIEW_DATA_DIR}/preview3.sfx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/preview)
install(FILES ${PACKAGING_DIR}/${PREVIEW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(n ${PREVIEW_ICON_SIZES})
  install(FILES ${PREVIEW_ICON_DIR}/preview-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
          RENAME preview.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/preview.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${PREVIEW_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures and the docs it links to, so that it reads the same where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png" PATTERN "*.md")

set(CPACK_PACKAGE_NAME preview)
set(CPACK_PACKAGE_VENDOR "ZELTRAX ][")
set(CPACK_PACKAGE_CONTACT "The preview developers <preview@zeltrax.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "early-1990s PC demo: VGA effects to four-channel music")
set(CPACK_PACKAGE_DESCRIPTION
    "The preview of VORKANT by the crew ZELTRAX ][, re-created for Linux: full-screen\n\
320x200 effects in 256 colours on an emulated VGA, with three four-channel MOD\n\
modules. Comes with its data set, a headless capture tool that renders frames\n\
and the soundtrack, and the tool that makes the data set.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the runtime libraries (SDL2, libxmp, libpng, the C++
# library) from what the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PACKAGING_DIR}/deb_tidy.cmake)
include(CPack)
