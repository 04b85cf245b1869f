# Shared helpers for subsystem folders.

# vorrick_library(<target> <folder-relative sources...>)
# A static library whose headers are reached as "<subsystem>/<Header>.h"
# from Engine/ and as "<Folder>/<Header>.h" from the repository root.
function(vorrick_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/Engine ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Threads::Threads)
endfunction()

# Bullet in double precision. Debian's CMake config names a library it does
# not ship, so go through pkg-config.
function(vorrick_use_bullet target)
  pkg_check_modules(BULLET64 REQUIRED IMPORTED_TARGET bullet-float64)
  target_link_libraries(${target} PUBLIC PkgConfig::BULLET64)
  target_compile_definitions(${target} PUBLIC BT_USE_DOUBLE_PRECISION)
endfunction()

# vorrick_glob_library(<target> [internal deps...])
# A subsystem library of every .cpp in the current folder (none: no target).
# Internal deps (other subsystem libraries) are linked once every folder is
# configured, and only when they exist, so folders may depend on each other
# in either direction (the world store and the server use each other).
function(vorrick_glob_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  vorrick_library(${target} ${sources})
  foreach(dep IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY VORRICK_OPTIONAL_LINKS "${target}>${dep}")
  endforeach()
endfunction()

function(vorrick_resolve_links)
  get_property(links GLOBAL PROPERTY VORRICK_OPTIONAL_LINKS)
  foreach(link IN LISTS links)
    string(REPLACE ">" ";" pair "${link}")
    list(GET pair 0 t)
    list(GET pair 1 d)
    if(TARGET ${t} AND TARGET ${d})
      target_link_libraries(${t} PUBLIC ${d})
    endif()
  endforeach()
endfunction()
