# Fails when a source file includes what its layer must not see:
#  - SDL headers anywhere but src/platform/sdl/, <windows.h> (and other Win32 headers)
#    anywhere but src/platform/win32/;
#  - the web backend's headers (platform/web/...) and WASI's (<wasi/...>) anywhere but
#    src/platform/web/;
#  - anything of the platform, the frame or the app from the numeric core
#    (src/interval, src/box, src/sivia/ringtest.*) or from the set language (src/set);
#  - anything of the app from the platform layer (src/platform/): what belongs to the
#    application reaches a backend through the form's properties.
# Run as: cmake -DROOT=<source tree> -P check-layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "check-layering: ROOT is not set")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*" "${ROOT}/tools/*" "${ROOT}/tests/*" "${ROOT}/bench/*"
     "${ROOT}/fuzz/*")
list(FILTER sources INCLUDE REGEX "\\.(h|hpp|c|cc|cpp)$")
list(FILTER sources EXCLUDE REGEX "^tests/layering/")  # the check's own fixture
set(errors "")
foreach(rel IN LISTS sources)
  file(STRINGS "${ROOT}/${rel}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[<\"](SDL2?/)?SDL[^/]*\\.h[>\"]" AND NOT rel MATCHES "^src/platform/sdl/")
      string(APPEND errors "  ${rel}: ${line}  (SDL belongs to src/platform/sdl)\n")
    endif()
    if(line MATCHES "[<\"](windows|windowsx|wingdi|winuser)\\.h[>\"]" AND NOT rel MATCHES "^src/platform/win32/")
      string(APPEND errors "  ${rel}: ${line}  (Win32 belongs to src/platform/win32)\n")
    endif()
    if(line MATCHES "[<\"](platform/web/|wasi/)" AND NOT rel MATCHES "^src/platform/web/")
      string(APPEND errors "  ${rel}: ${line}  (the web backend belongs to src/platform/web)\n")
    endif()
    if(rel MATCHES "^src/(interval|box|set)/|^src/sivia/ringtest\\."
       AND line MATCHES "[<\"](platform|repere|app|sivia/sivia)[/.]")
      string(APPEND errors "  ${rel}: ${line}  (the numeric core sees no platform)\n")
    endif()
    if(rel MATCHES "^src/platform/" AND line MATCHES "[<\"]app/")
      string(APPEND errors "  ${rel}: ${line}  (the platform layer sees nothing of the app)\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Includes that cross a layer:\n${errors}")
endif()
