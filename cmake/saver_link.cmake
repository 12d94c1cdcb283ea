# Run by cmake --install: orbelane-saver in the bin folder, a relative link
# to the saver in XScreenSaver's folder. Made here rather than at configure
# time, so that the link is right for the prefix given to the install.
# Folders given relative are under the prefix, as install() has them.
foreach(dir orbelane_bin_dir orbelane_hack_dir)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
file(RELATIVE_PATH target "${orbelane_bin_dir}"
     "${orbelane_hack_dir}/orbelane-saver")
set(link "$ENV{DESTDIR}${orbelane_bin_dir}/orbelane-saver")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${orbelane_bin_dir}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
# The manifest names files without DESTDIR, as cmake's own entries do.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${orbelane_bin_dir}/orbelane-saver")
