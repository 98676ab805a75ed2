# What `cmake --install` puts where. The Debian package (debian/) is made from
# the same rules, with the programs in games/ (-DPREVIEW_INSTALL_BINDIR=games).
include(GNUInstallDirs)

# Dates the release in the AppStream file.
set(PREVIEW_RELEASE_DATE 2026-12-23)
# The package's name, and the icon's: "preview" alone is a common word and
# already the name of other Debian packages.
set(PREVIEW_PACKAGE zeltrax-preview)
set(PREVIEW_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the programs go, under the prefix")
# Where the project is published; the AppStream screenshots are its docs/ pictures.
set(PREVIEW_HOMEPAGE "https://zeltrax.example/vorkant-preview/" CACHE STRING "The project's home page")

set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PREVIEW_APP_ID org.zeltrax.preview)

# The screenshots: the README's pictures, the first the one shown first.
set(PREVIEW_SCREENSHOTS "")
foreach(shot "intro|The intro picture" "title-words|The title words" "dot-field|The swaying dot field"
             "dot-wave|The dot carpet with its rolling wave" "morph-sphere|The point cloud as a sphere"
             "burning-credits|The credits burning in the fire")
  string(REPLACE "|" ";" shot "${shot}")
  list(GET shot 0 file)
  list(GET shot 1 caption)
  set(type "")
  if(PREVIEW_SCREENSHOTS STREQUAL "")
    set(type " type=\"default\"")
  endif()
  string(APPEND PREVIEW_SCREENSHOTS
         "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
         "      <image type=\"source\" width=\"640\" height=\"480\">${PREVIEW_HOMEPAGE}docs/${file}.png</image>\n"
         "    </screenshot>\n")
endforeach()
configure_file(${PACKAGING_DIR}/${PREVIEW_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${PREVIEW_APP_ID}.metainfo.xml @ONLY)

# The manual pages, made from each program's --help at build time so that
# they list exactly the options the program takes.
find_program(PREVIEW_HELP2MAN help2man)
set(PREVIEW_MAN_PAGES)
if(PREVIEW_HELP2MAN)
  foreach(p preview preview-capture preview-mkdata)
    set(page ${CMAKE_BINARY_DIR}/packaging/${p}.6)
    add_custom_command(
      OUTPUT ${page}
      COMMAND sh ${PACKAGING_DIR}/man_from_help.sh $<TARGET_FILE:${p}> ${PACKAGING_DIR}/${p}.h2m ${page}
      DEPENDS ${p} ${PACKAGING_DIR}/${p}.h2m ${PACKAGING_DIR}/man_from_help.sh
      COMMENT "Making the manual page of ${p} from its --help")
    list(APPEND PREVIEW_MAN_PAGES ${page})
  endforeach()
else()
  message(WARNING "help2man not found: the programs' manual pages are not made or installed (apt-get install help2man)")
endif()
set(PREVIEW_CONF_PAGE ${CMAKE_BINARY_DIR}/packaging/preview.conf.5)
add_custom_command(
  OUTPUT ${PREVIEW_CONF_PAGE}
  COMMAND preview-conf-page > ${PREVIEW_CONF_PAGE}
  DEPENDS preview-conf-page
  COMMENT "Making preview.conf(5) from the settings table")
add_custom_target(man-pages ALL DEPENDS ${PREVIEW_MAN_PAGES} ${PREVIEW_CONF_PAGE})

install(TARGETS preview preview-capture preview-mkdata RUNTIME DESTINATION ${PREVIEW_INSTALL_BINDIR})
install(FILES ${PREVIEW_DATA_DIR}/preview.gfx ${PREVIEW_DATA_DIR}/preview1.sfx ${PREVIEW_DATA_DIR}/preview2.sfx
              ${PREVIEW_DATA_DIR}/preview3.sfx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/preview)
install(FILES ${PACKAGING_DIR}/${PREVIEW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(n ${PREVIEW_ICON_SIZES})
  install(FILES ${PREVIEW_ICON_DIR}/preview-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
          RENAME ${PREVIEW_PACKAGE}.png)
endforeach()
if(PREVIEW_MAN_PAGES)
  install(FILES ${PREVIEW_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
install(FILES ${PREVIEW_CONF_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
# bash completion, under each program's name (bash-completion loads a
# command's completion from the file of its name when first asked).
foreach(p preview preview-capture preview-mkdata)
  install(FILES ${PACKAGING_DIR}/preview.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${p})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/${PREVIEW_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The licence comes along here; the Debian package has debian/copyright instead.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pages and pictures, so that it reads the same where it is installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png"
                                                                                  PATTERN "*.md")
