# The release, said once: the project() of the native build and of the
# Windows one, and through cmake/version.h.in the programs' --version, the
# files they make and the .scr's resources and installer.
set(orbelane_version 1.1.0)
