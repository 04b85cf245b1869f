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

# vorrick_require_targets(<user> <targets...>)
# Folders are added lowest first, so every library a target uses is defined
# before it: a misspelt name or a dependency on a higher library (a cycle)
# stops the configure step instead of linking -l<name> or looping.
function(vorrick_require_targets user)
  foreach(dep IN LISTS ARGN)
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${user} uses ${dep}, which is not a library defined below it")
    endif()
  endforeach()
endfunction()

# vorrick_folder_library(<target> [DEPS <project libraries...>])
# A library of every .cpp in the current folder, linked to the project
# libraries it is built on (each must already exist).
function(vorrick_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "${target}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  vorrick_require_targets(${target} ${ARG_DEPS})
  vorrick_library(${target} ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # For the layering check: which folder is which library, and what it uses.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/Engine ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN ARG_DEPS "," deps)
  set_property(GLOBAL APPEND PROPERTY VORRICK_LAYERS "${target}|${folder}|${deps}")
endfunction()

# Writes the layers file the include check reads: one line per library,
# "<library>|<folder under Engine>|<libraries it links, comma-separated>".
function(vorrick_write_layers path)
  get_property(layers GLOBAL PROPERTY VORRICK_LAYERS)
  list(JOIN layers "\n" text)
  file(WRITE ${path} "${text}\n")
endfunction()
