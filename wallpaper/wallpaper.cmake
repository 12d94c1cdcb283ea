# orbelane-wallpaper, included from the top CMakeLists. It needs Wayland's
# client library, wayland-scanner and xdg-shell from wayland-protocols; the
# layer-shell protocol's XML, which no Debian package of Wayland's protocols
# ships as such, is kept here (wallpaper/protocols/).
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(WAYLAND_PROTOCOLS wayland-protocols)

set(layer_shell_xml
    ${PROJECT_SOURCE_DIR}/wallpaper/protocols/wlr-layer-shell-unstable-v1.xml)

set(wallpaper_missing)
if(NOT WAYLAND_CLIENT_FOUND)
  list(APPEND wallpaper_missing "wayland-client (libwayland-dev)")
endif()
if(WAYLAND_SCANNER_FOUND)
  pkg_get_variable(wayland_scanner wayland-scanner wayland_scanner)
endif()
if(NOT wayland_scanner OR NOT EXISTS "${wayland_scanner}")
  list(APPEND wallpaper_missing "wayland-scanner (libwayland-dev)")
endif()
if(WAYLAND_PROTOCOLS_FOUND)
  pkg_get_variable(wayland_protocols_dir wayland-protocols pkgdatadir)
endif()
set(xdg_shell_xml "${wayland_protocols_dir}/stable/xdg-shell/xdg-shell.xml")
if(NOT wayland_protocols_dir OR NOT EXISTS "${xdg_shell_xml}")
  list(APPEND wallpaper_missing "xdg-shell (wayland-protocols)")
endif()

if(wallpaper_missing)
  list(JOIN wallpaper_missing ", " missing_text)
  message(STATUS "orbelane-wallpaper is not built, for want of ${missing_text}")
  return()
endif()

enable_language(C)
set(protocol_dir ${PROJECT_BINARY_DIR}/protocols)
set(protocol_sources)
# Layer-shell popups are xdg-shell popups, so its code names xdg-shell's.
set(viewporter_xml "${wayland_protocols_dir}/stable/viewporter/viewporter.xml")
foreach(protocol "layer-shell;${layer_shell_xml}" "xdg-shell;${xdg_shell_xml}"
                 "viewporter;${viewporter_xml}")
  list(GET protocol 0 name)
  list(GET protocol 1 xml)
  add_custom_command(
    OUTPUT ${protocol_dir}/${name}-client-protocol.h
           ${protocol_dir}/${name}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol_dir}
    COMMAND ${wayland_scanner} client-header ${xml}
            ${protocol_dir}/${name}-client-protocol.h
    COMMAND ${wayland_scanner} private-code ${xml}
            ${protocol_dir}/${name}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND protocol_sources ${protocol_dir}/${name}-client-protocol.h
                               ${protocol_dir}/${name}-protocol.c)
endforeach()

add_library(wallpaper STATIC wallpaper/options.cpp
                             wallpaper/shm_presenter.cpp
                             wallpaper/layer_outputs.cpp
                             wallpaper/wallpaper_loop.cpp wallpaper/damage.cpp
                             ${protocol_sources})
target_include_directories(wallpaper PUBLIC ${protocol_dir})
target_link_libraries(wallpaper PUBLIC picture cli power_source egl mesa
                                       orbelane_version
                                       PkgConfig::WAYLAND_CLIENT
                                PRIVATE orbelane_warnings)
# The scanner's C is not the project's to keep warning-free.
set_source_files_properties(${protocol_dir}/layer-shell-protocol.c
                            ${protocol_dir}/xdg-shell-protocol.c
                            ${protocol_dir}/viewporter-protocol.c
                            PROPERTIES COMPILE_OPTIONS "-w")
add_executable(orbelane-wallpaper wallpaper/main.cpp)
target_link_libraries(orbelane-wallpaper PRIVATE wallpaper orbelane_warnings)
