# The Plasma wallpaper, included from the top CMakeLists: a KPackage of
# type Plasma/Wallpaper (plasma/package/) and the QML module it draws with
# (org.orbelane.picture). Built only where Qt 5 Quick's development files
# are found (qtdeclarative5-dev); KDE's own are not needed.
include(GNUInstallDirs)
find_package(Qt5 5.15 QUIET COMPONENTS Quick)
if(NOT Qt5Quick_FOUND)
  message(STATUS "the Plasma wallpaper is not built, for want of Qt 5 Quick "
                 "(qtdeclarative5-dev)")
  return()
endif()

# Where the QML module goes: Qt's QML folder, taken relative to Qt's
# prefix and put under this one, so an install never writes to the system.
get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${qmake} -query QT_INSTALL_QML
                OUTPUT_VARIABLE qt_qml_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${qmake} -query QT_INSTALL_PREFIX
                OUTPUT_VARIABLE qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
file(RELATIVE_PATH qml_dir_default ${qt_prefix} ${qt_qml_dir})
set(ORBELANE_QML_DIR ${qml_dir_default} CACHE STRING
    "Where QML modules are installed, relative to the prefix")
set(ORBELANE_PLASMA_ID org.orbelane.wallpaper)

# The settings as typed, apart from Qt, so their tests need none.
add_library(typed_settings STATIC plasma/typed_settings.cpp)
target_link_libraries(typed_settings PUBLIC cli field PRIVATE orbelane_warnings)

# The core goes into a shared module: its code position-independent.
set_target_properties(field picture gl system cli typed_settings power_source
                      PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(orbelane-picture MODULE plasma/plugin.cpp plasma/picture_item.cpp
                                    plasma/picture_renderer.cpp
                                    plasma/dialog_checks.cpp)
set_target_properties(orbelane-picture PROPERTIES AUTOMOC ON
                      LIBRARY_OUTPUT_DIRECTORY
                      ${PROJECT_BINARY_DIR}/qml/org/orbelane/picture)
target_link_libraries(orbelane-picture PRIVATE picture typed_settings
                                               power_source system
                                               Qt5::Quick
                                               orbelane_warnings)
# The module beside its qmldir in the build tree too, so the tests can
# import it from there.
configure_file(plasma/qmldir
               ${PROJECT_BINARY_DIR}/qml/org/orbelane/picture/qmldir COPYONLY)

install(TARGETS orbelane-picture
        LIBRARY DESTINATION ${ORBELANE_QML_DIR}/org/orbelane/picture
        COMPONENT plasma)
install(FILES plasma/qmldir
        DESTINATION ${ORBELANE_QML_DIR}/org/orbelane/picture
        COMPONENT plasma)
install(DIRECTORY plasma/package/${ORBELANE_PLASMA_ID}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/plasma/wallpapers
        COMPONENT plasma)
# Its own copyright and changelog, as every Debian package has them.
install(FILES data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbelane-plasma
        COMPONENT plasma)
install(FILES ${PROJECT_BINARY_DIR}/data/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbelane-plasma
        COMPONENT plasma)
