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
endfunction()

# The libraries and programs defined in a folder and the folders below it.
function(vorrick_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vorrick_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes the layers file the include check reads: one line per library or
# program of the source tree (tests and benchmarks aside),
# "<target>|<kind>|<its folder>|<project targets it links>|<its sources>",
# folders and sources relative to the source tree, lists comma-separated.
function(vorrick_write_layers path)
  vorrick_targets_below(${CMAKE_SOURCE_DIR} all)
  set(targets "")
  foreach(t IN LISTS all)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT dir MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)(/|$)")
      list(APPEND targets ${t})
    endif()
  endforeach()
  set(lines "")
  foreach(t IN LISTS targets)
    get_target_property(kind ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      # Only a header library with headers of its own is a layer.
      if(NOT sources)
        continue()
      endif()
      get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    elseif(kind STREQUAL "STATIC_LIBRARY" OR kind STREQUAL "EXECUTABLE")
      get_target_property(links ${t} LINK_LIBRARIES)
    else()
      continue()
    endif()
    set(deps "")
    foreach(l IN LISTS links)
      if(l IN_LIST targets)
        list(APPEND deps ${l})
      endif()
    endforeach()
    set(files "")
    foreach(s IN LISTS sources)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE s)
      cmake_path(RELATIVE_PATH s BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
      list(APPEND files ${s})
    endforeach()
    cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
    list(JOIN deps "," deps)
    list(JOIN files "," files)
    list(APPEND lines "${t}|${kind}|${dir}|${deps}|${files}")
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${path} "${text}\n")
endfunction()
