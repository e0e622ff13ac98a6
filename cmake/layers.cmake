# The layers, as include paths. Each layer gets an include root in the build tree,
# build/layers/NAME, holding symbolic links to just the folders and headers of src/ that
# the layer may see, so that `#include "box/box.h"` keeps its spelling and a crossing
# include is a missing file. cmake/check-layering.cmake, run at every build, refuses what
# an include path cannot: relative includes, system headers of a backend elsewhere, and
# a folder's own headers that belong to another layer.
#
# What each layer sees (paths under src/; a folder may not exist yet):
set(SIVIA_SEES_CORE interval box rinterval set data paving sivia/ringtest.h sivia/pave.h
    sivia/parallel_pave.h)
set(SIVIA_SEES_FORMS platform/forms.h platform/icon.h)
set(SIVIA_SEES_PAVER interval box rinterval set data paving sivia repere ${SIVIA_SEES_FORMS})
set(SIVIA_SEES_APP ${SIVIA_SEES_PAVER} app)
# The platform layer: every file at the top of src/platform/ (forms.h, raster.h, icon.h,
# ...), none of its backend folders. A backend adds its own folder.
file(GLOB sivia_platform_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
     ${PROJECT_SOURCE_DIR}/src/platform/*.h)
set(SIVIA_SEES_PLATFORM ${sivia_platform_files})

set(SIVIA_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

# sivia_layer_root(NAME ENTRY...): makes build/layers/NAME with a link for each entry and
# sets SIVIA_ROOT_NAME to its path. Only links are ever removed from it, never what they
# point to.
function(sivia_layer_root name)
  set(root ${SIVIA_LAYERS_DIR}/${name})
  if(EXISTS ${root})
    file(GLOB_RECURSE old LIST_DIRECTORIES true ${root}/*)
    foreach(path IN LISTS old)
      if(IS_SYMLINK ${path})
        file(REMOVE ${path})
      endif()
    endforeach()
  endif()
  foreach(entry IN LISTS ARGN)
    get_filename_component(parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${root}/${entry} SYMBOLIC)
  endforeach()
  set(SIVIA_ROOT_${name} ${root} PARENT_SCOPE)
endfunction()

sivia_layer_root(core ${SIVIA_SEES_CORE})
sivia_layer_root(forms ${SIVIA_SEES_FORMS})
sivia_layer_root(platform ${SIVIA_SEES_PLATFORM})
sivia_layer_root(paver ${SIVIA_SEES_PAVER})
sivia_layer_root(app ${SIVIA_SEES_APP})
# The library: the app's view, the platform layer and the in-memory backend.
set(SIVIA_SEES_LIB ${SIVIA_SEES_APP} ${SIVIA_SEES_PLATFORM} platform/offscreen)
list(REMOVE_DUPLICATES SIVIA_SEES_LIB)
sivia_layer_root(lib ${SIVIA_SEES_LIB})
foreach(backend offscreen sdl win32 web)
  sivia_layer_root(${backend} ${SIVIA_SEES_PLATFORM} platform/${backend})
endforeach()

# sivia_layer(TARGET ROOT [EXPORT ROOT]): TARGET's own sources see ROOT; what links TARGET
# (tests, tools) sees the EXPORT root, ROOT if none is given. A backend's object library
# exports nothing: the program that links it sees only its own layer.
function(sivia_layer target root)
  cmake_parse_arguments(L "NO_EXPORT" "EXPORT" "" ${ARGN})
  target_include_directories(${target} PRIVATE ${SIVIA_ROOT_${root}})
  if(NOT L_NO_EXPORT)
    if(NOT L_EXPORT)
      set(L_EXPORT ${root})
    endif()
    target_include_directories(${target} INTERFACE ${SIVIA_ROOT_${L_EXPORT}})
  endif()
  add_dependencies(${target} sivia_layering)
endfunction()

# The check, at build time: a stamp that every layered target waits for, remade whenever
# a source file changes. A crossing fails the build by the check's exit status.
file(GLOB_RECURSE sivia_checked_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
     ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
     ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
list(FILTER sivia_checked_sources EXCLUDE REGEX "/tests/layering/")
set(sivia_layering_stamp ${CMAKE_BINARY_DIR}/layering.stamp)
add_custom_command(OUTPUT ${sivia_layering_stamp}
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check-layering.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${sivia_layering_stamp}
  DEPENDS ${sivia_checked_sources} ${PROJECT_SOURCE_DIR}/cmake/check-layering.cmake
  COMMENT "Checking the layers' includes"
  VERBATIM)
add_custom_target(sivia_layering DEPENDS ${sivia_layering_stamp})

# sivia_check_layer_roots(): fails the configure if a target of the tree has src/ or one of
# its folders in its include path: only the layer roots may give a view of src/.
function(sivia_check_layer_roots)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(bad "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(paths ${target} ${property})
        foreach(path IN LISTS paths)
          if(path MATCHES "^${PROJECT_SOURCE_DIR}/src(/|$)")
            string(APPEND bad "  ${target}: ${path}\n")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endwhile()
  if(bad)
    message(FATAL_ERROR "Include paths into src/ bypass the layers; give the target its layer's root with "
                        "sivia_layer(TARGET LAYER) (cmake/layers.cmake):\n${bad}")
  endif()
endfunction()
