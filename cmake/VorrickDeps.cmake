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
