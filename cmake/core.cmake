# The core every build draws with, listed once: the native build, the
# Windows one (windows/CMakeLists.txt) and the page's (web/CMakeLists.txt)
# include it. They set before it:
#   orbelane_root        the project's top folder
#   orbelane_gl          what to link for GL 1.1, and
#   orbelane_glu         for GLU (both empty for the page, whose page.cpp
#                        stands in for the four GL calls of a chord)
#   orbelane_gl_prelude  a header to include before GL's own (<windows.h>
#                        on Windows), or empty
# and a target orbelane_warnings. It makes:
#   field    the circles, the random source, the chords and Field
#   picture  the canvas, the look, a tick, growing and resting
#   gl       framebuffer objects, the entry points they need, and a canvas
#            kept in one beside its window (not for the page)
#   orbelane_version  an interface target whose orbelane_version.h says
#            the release
set(gnu_like "$<CXX_COMPILER_ID:GNU,Clang,AppleClang>")

configure_file(${orbelane_root}/cmake/version.h.in
               ${PROJECT_BINARY_DIR}/generated/orbelane_version.h @ONLY)
add_library(orbelane_version INTERFACE)
target_include_directories(orbelane_version INTERFACE
                           ${PROJECT_BINARY_DIR}/generated)

add_library(field STATIC
  ${orbelane_root}/field/circle.cpp ${orbelane_root}/field/chord.cpp
  ${orbelane_root}/field/random.cpp ${orbelane_root}/field/field.cpp)
target_include_directories(field PUBLIC ${orbelane_root})
target_link_libraries(field PUBLIC ${orbelane_gl} PRIVATE orbelane_warnings)
if(TARGET orbelane_sanitize)
  target_link_libraries(field PRIVATE orbelane_sanitize)
endif()
# The field never reads errno; without it sqrt is one instruction, not a
# call on the chord pass's path.
target_compile_options(field PRIVATE "$<${gnu_like}:-fno-math-errno>")

add_library(picture STATIC
  ${orbelane_root}/picture/canvas.cpp ${orbelane_root}/picture/look.cpp
  ${orbelane_root}/picture/tick.cpp ${orbelane_root}/picture/growth.cpp)
target_link_libraries(picture PUBLIC field ${orbelane_gl} ${orbelane_glu}
                              PRIVATE orbelane_warnings)
if(orbelane_gl_prelude)
  target_compile_options(picture PRIVATE -include ${orbelane_gl_prelude})
endif()

if(NOT EMSCRIPTEN)
  add_library(gl STATIC ${orbelane_root}/gl/gl_functions.cpp
                        ${orbelane_root}/gl/framebuffer.cpp
                        ${orbelane_root}/gl/kept_canvas.cpp)
  target_include_directories(gl PUBLIC ${orbelane_root})
  target_link_libraries(gl PUBLIC ${orbelane_gl} PRIVATE orbelane_warnings)
endif()
