# Fails (exit status 1) when a source file includes what its layer must not see. The
# include paths of cmake/layers.cmake refuse most crossings at compile time; this refuses
# what they cannot:
#  - relative includes ("../platform/forms.h", "./x.h"): they reach past any include path;
#  - a header of the including file's own folder that is of another layer (src/sivia/
#    holds the core's ringtest.h, pave.h and the parallel paver beside the painting
#    sivia.h);
#  - system headers that belong to one backend: SDL and X11/Wayland only in
#    src/platform/sdl/, Win32 only in src/platform/win32/ (and the Win32 test programs in
#    tests/win32/), WASI only in src/platform/web/.
# The layers of src/ and what each may include:
#   core      interval/ box/ rinterval/ set/ paving/ sivia/ringtest.h sivia/pave.h,
#             sivia/parallel_pave: the core
#   platform  the files at the top of platform/: the platform layer
#   paver     repere/ sivia/: the core, the paver, platform/forms.h and platform/icon.h
#   app       app/: the paver's and its own
#   backend   platform/NAME/: the platform layer and its own folder
#   lib       lib/: the library, over the app's, the platform layer and platform/offscreen/
#   render    tools/sivia-render.cpp and its own files (figure, leaf_areas, output_file):
#             the library's public <sivia/sivia.h>, the programs' command line
#             (app/command_line.h, set_options.h, equal_scales.h, progress.h) and the PNG
#             encoder (platform/offscreen/png_writer.h); it paves and paints through the API
# The rest of tools/, tests/, bench/ and fuzz/ see what they link (their include paths
# say it).
#
# Run as: cmake -DROOT=<source tree> [-DFILES=<path;...>] -P check-layering.cmake
# FILES (relative to ROOT) limits the check to those files; by default every source of
# src/, tools/, tests/, bench/ and fuzz/ is checked.
if(NOT ROOT)
  message(FATAL_ERROR "check-layering: ROOT is not set")
endif()

# The layer of a path under ROOT, or "outside" for tools, tests, bench and fuzz.
function(layer_of path out)
  if(path MATCHES "^src/(interval|box|rinterval|set|data|paving)/" OR path MATCHES "^src/sivia/(ringtest|pave)\\.h$"
     OR path MATCHES "^src/sivia/parallel_pave\\.(h|cpp)$")
    set(layer core)
  elseif(path MATCHES "^src/platform/([^/]+)/")
    set(layer backend:${CMAKE_MATCH_1})
  elseif(path MATCHES "^src/platform/")
    set(layer platform)
  elseif(path MATCHES "^src/(repere|sivia)/")
    set(layer paver)
  elseif(path MATCHES "^src/app/")
    set(layer app)
  elseif(path MATCHES "^src/lib/")
    set(layer lib)
  elseif(path MATCHES "^src/")
    set(layer unknown)
  elseif(path MATCHES "^tools/(sivia-render|figure|leaf_areas|output_file)")
    set(layer render)
  else()
    set(layer outside)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# Whether a file of layer `from` may include `target` (a path under ROOT) of layer `to`.
function(may_include from to target out)
  set(ok FALSE)
  if(from STREQUAL "outside" OR from STREQUAL to)
    set(ok TRUE)
  elseif(from STREQUAL "render")
    set(ok FALSE)
    if(target MATCHES "^src/app/(command_line|set_options|equal_scales|progress)\\.h$"
       OR target STREQUAL "src/platform/offscreen/png_writer.h")
      set(ok TRUE)
    endif()
  elseif(from MATCHES "^(paver|app)$" AND to MATCHES "^(core|paver)$")
    set(ok TRUE)
  elseif(from MATCHES "^(paver|app)$" AND target MATCHES "^src/platform/(forms|icon)\\.h$")
    set(ok TRUE)
  elseif(from MATCHES "^backend:" AND to STREQUAL "platform")
    set(ok TRUE)
  elseif(from STREQUAL "lib" AND to MATCHES "^(core|paver|app|platform|backend:offscreen)$")
    set(ok TRUE)
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

if(DEFINED FILES)
  set(sources ${FILES})
else()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*" "${ROOT}/tools/*" "${ROOT}/tests/*"
       "${ROOT}/bench/*" "${ROOT}/fuzz/*")
  list(FILTER sources INCLUDE REGEX "\\.(h|hpp|c|cc|cpp)$")
  list(FILTER sources EXCLUDE REGEX "^tests/layering/")  # the check's own fixtures
endif()

set(win32_headers "windows|windowsx|win[a-z0-9]+|shellapi|shellscalingapi|shlobj|commctrl|dwmapi|uxtheme")
set(errors "")
foreach(rel IN LISTS sources)
  if(NOT EXISTS "${ROOT}/${rel}")
    string(APPEND errors "  ${rel}: no such file\n")
    continue()
  endif()
  layer_of(${rel} from)
  if(from STREQUAL "unknown")
    string(APPEND errors "  ${rel}: a folder of src/ that no layer holds (cmake/layers.cmake)\n")
    continue()
  endif()
  get_filename_component(dir ${rel} DIRECTORY)
  file(STRINGS "${ROOT}/${rel}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quoted ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(where "  ${rel}: ${line}")
    if(quoted STREQUAL "<" AND name STREQUAL "sivia/sivia.h")
      continue()  # the library's public header (include/), not the painting paver
    endif()

    # System headers of one backend.
    if(name MATCHES "^(SDL2/)?SDL[^/]*\\.h$" AND NOT from STREQUAL "backend:sdl")
      string(APPEND errors "${where}  (SDL belongs to src/platform/sdl)\n")
    elseif(name MATCHES "^(X11|xcb|wayland[^/]*|libdecor[^/]*)(/|\\.h$)" AND NOT from STREQUAL "backend:sdl")
      string(APPEND errors "${where}  (X11 and Wayland belong to src/platform/sdl)\n")
    elseif(name MATCHES "^(${win32_headers})\\.h$" AND NOT from STREQUAL "backend:win32"
           AND NOT rel MATCHES "^tests/win32/")
      string(APPEND errors "${where}  (Win32 belongs to src/platform/win32)\n")
    elseif(name MATCHES "^wasi/" AND NOT from STREQUAL "backend:web")
      string(APPEND errors "${where}  (WASI belongs to src/platform/web)\n")
    endif()

    # Our own headers: where the include leads, then whether the layer may go there.
    if(name MATCHES "(^|/)\\.\\.?/")
      string(APPEND errors "${where}  (a relative include: name the header from src/)\n")
      continue()
    endif()
    if(quoted STREQUAL "\"" AND NOT name MATCHES "/")
      if(dir STREQUAL "")
        set(target ${name})
      else()
        set(target ${dir}/${name})
      endif()
    elseif(EXISTS "${ROOT}/src/${name}" OR name MATCHES "^(interval|box|rinterval|set|paving|sivia|repere|app|platform)/")
      set(target src/${name})
    else()
      continue()  # a system or library header
    endif()
    layer_of(${target} to)
    may_include(${from} ${to} ${target} ok)
    if(NOT ok)
      string(APPEND errors "${where}  (${from} may not see ${to}: ${target})\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that cross a layer:\n${errors}")
endif()
