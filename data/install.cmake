# Installed files and the Debian packages, included from the top CMakeLists.
# Everything but the Plasma wallpaper (plasma/plasma.cmake, component
# plasma) is the component orbelane, the package of that name.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME orbelane)

install(TARGETS orbelane orbelane-still
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/orbelane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/orbelane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME invalid.example.orbelane.metainfo.xml)
foreach(size 48 128 256)
  install(FILES data/icons/orbelane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME orbelane.png)
endforeach()

# The saver and its settings file where XScreenSaver looks for them, which
# is under /usr whatever the prefix (XScreenSaver reads no folder under
# /usr/local); DESTDIR is honoured as for every other file.
set(ORBELANE_XSCREENSAVER_HACK_DIR /usr/libexec/xscreensaver CACHE PATH
    "Where XScreenSaver looks for its display programs (an absolute folder)")
set(ORBELANE_XSCREENSAVER_CONFIG_DIR /usr/share/xscreensaver/config CACHE PATH
    "Where XScreenSaver reads display programs' settings (an absolute folder)")
install(TARGETS orbelane-saver
        RUNTIME DESTINATION ${ORBELANE_XSCREENSAVER_HACK_DIR})
# Also a command, for --root as a background: a relative link, made as it is
# installed, from the bin folder of the prefix given then.
install(CODE "set(orbelane_bin_dir [[${CMAKE_INSTALL_BINDIR}]])
set(orbelane_hack_dir [[${ORBELANE_XSCREENSAVER_HACK_DIR}]])")
install(SCRIPT cmake/saver_link.cmake)
install(PROGRAMS saver/orbelane-add-to-xscreensaver
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/orbelane-saver.xml
        DESTINATION ${ORBELANE_XSCREENSAVER_CONFIG_DIR})
# mate-screensaver's theme entry. It names the program bare: the daemon
# looks for display programs in the folder above. Listed only where the
# desktop is MATE, as Debian's own screensaver entries are.
install(FILES data/orbelane-saver.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)

# GNOME's idle screen, and the autostart entry that starts it with every
# GNOME session: where the XDG autostart folders are, whatever the prefix
# (GNOME reads no autostart entry under /usr/local/etc). A file in /etc is a
# conffile of the package.
set(ORBELANE_AUTOSTART_DIR /etc/xdg/autostart CACHE PATH
    "Where the idle screen's XDG autostart entry is installed")
install(TARGETS orbelane-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/orbelane-idle.desktop DESTINATION ${ORBELANE_AUTOSTART_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/data/conffiles
     "${ORBELANE_AUTOSTART_DIR}/orbelane-idle.desktop\n")
set(CPACK_DEBIAN_ORBELANE_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/data/conffiles)

# The wallpaper, where it is built (its Wayland packages were found).
set(pages orbelane.6 orbelane-saver.6 orbelane-still.6
          orbelane-add-to-xscreensaver.6 orbelane-idle.6)
if(TARGET orbelane-wallpaper)
  install(TARGETS orbelane-wallpaper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND pages orbelane-wallpaper.6)
endif()

# Manual pages and the changelog go in compressed, as Debian has them.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(source ${pages} changelog)
  set(output ${PROJECT_BINARY_DIR}/data/${source}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/data
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/${source} > ${output}
    DEPENDS data/${source}
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
list(TRANSFORM pages PREPEND ${PROJECT_BINARY_DIR}/data/)
list(TRANSFORM pages APPEND .gz)
install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbelane)
set(CPACK_PACKAGE_VENDOR "The Orbelane developers")
set(CPACK_PACKAGE_CONTACT "The Orbelane developers <orbelane@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A package for each component: the Plasma wallpaper apart, so that the
# users of other desktops do not get Qt.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL orbelane)
set(CPACK_DEBIAN_ORBELANE_PACKAGE_NAME orbelane)
# The saver and the wallpaper open GIO as they run, to ask UPower whether the
# machine is on its battery. orbelane-idle links GIO, so the libraries found
# at build time name its package already, with the version its symbols need;
# naming it here too would name it twice (the package test checks both).
set(CPACK_DEBIAN_ORBELANE_PACKAGE_SUGGESTS xscreensaver)
# Each package's summary is the first line of its description; one for
# both (CPack's, or the project's description) would be put before each.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_ORBELANE_DESCRIPTION
    "full-screen drawing that grows where drifting circles cross
One hundred circles of random sizes drift across the screen and wrap
around its edges. Wherever two of them cross, their common chord is drawn
as a faint grey line on a white canvas that is never erased, so the
picture records everywhere the circles have met. Every run starts from
the same circles.

The package also holds orbelane-saver, the same drawing as a screensaver
for XScreenSaver and mate-screensaver, and
orbelane-still, which renders it off screen, with no display, to a PNG
file of any size and any seed, or to a film of the picture growing, and
orbelane-wallpaper, the drawing behind the windows or as the idle screen
of a Wayland desktop whose compositor has the layer shell (sway, Hyprland,
river, labwc, KWin), and orbelane-idle, the full-screen drawing as GNOME's
idle screen, started with every GNOME session.")
if(TARGET orbelane-picture)
  list(APPEND CPACK_COMPONENTS_ALL plasma)
  set(CPACK_DEBIAN_PLASMA_PACKAGE_NAME orbelane-plasma)
  # Its QML: Qt Quick, its controls and layouts, and Kirigami for the
  # settings page; plasmashell is what loads it.
  set(CPACK_DEBIAN_PLASMA_PACKAGE_DEPENDS
      "plasma-workspace (>= 4:5.27), qml-module-qtquick2, qml-module-qtquick-controls2, qml-module-qtquick-layouts, qml-module-org-kde-kirigami2, libglib2.0-0")
  set(CPACK_DEBIAN_PLASMA_DESCRIPTION
      "growing drawing of drifting circles as a KDE Plasma wallpaper
One hundred circles of random sizes drift across the screen and wrap
around its edges. Wherever two of them cross, their common chord is drawn
as a faint grey line on a white canvas that is never erased.

This package holds the drawing as a wallpaper of KDE Plasma 5, chosen as
\"Orbelane\" under Wallpaper type in Plasma's Desktop and Wallpaper
settings: each screen its own picture, its own seed, how long it grows,
and the look of its lines.")
endif()
include(CPack)
