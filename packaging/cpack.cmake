# The release package, of what the install rules put in place; its version is the
# project's. On Linux a Debian package, sivia_<version>_<arch>.deb, of /usr; for Windows
# sivia-<version>-win32.zip, one folder of that name.
set(CPACK_PACKAGE_NAME sivia)
set(CPACK_PACKAGE_VENDOR "the sivia authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paves sets of the plane with interval boxes")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sivia-${PROJECT_VERSION}-win32)
  set(CPACK_STRIP_FILES OFF)  # the Release executable is linked stripped
else()
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIVIA_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SIVIA_HOMEPAGE}")
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The extended description, under the summary line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sivia approximates a set of the plane, written as a formula in x and y, by set
inversion with interval analysis: every click on its window paves a box,
painting each piece the moment it is classified, red when proven inside the
set, blue when proven outside, yellow when too small to decide. The proofs
hold in exact real arithmetic: the formula is evaluated with outward-rounded
intervals. With no options it paves the ring 1 <= x^2 + y^2 + x*y <= 2 over
[-3, 3] x [-3, 3].
.
sivia-render writes the picture of one click at any size as a PNG image, an
SVG drawing or a PDF document, optionally with axes and a legend of the areas,
and the pieces as CSV, without a window.")
  # Runtime dependencies are computed from the binaries. On Wayland, window
  # decorations come from libdecor's plugin, which the SDL library loads at run time.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # sivia-render's figures set their text in DejaVu Sans, found through fontconfig.
  set(CPACK_DEBIAN_SIVIA_PACKAGE_DEPENDS fonts-dejavu-core)
  set(CPACK_DEBIAN_SIVIA_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)

  # One package per install component, all of one version from this source: the
  # programs (sivia, whose rules name no component), the shared library (libsivia1: a
  # shared library goes in a package named after its SONAME, libsivia.so.1, so that
  # programs built against two ABIs can be installed side by side), what a program is
  # built with (libsivia-dev) and the Python module (python3-sivia).
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL sivia lib dev)
  if(TARGET sivia_python)
    list(APPEND CPACK_COMPONENTS_ALL python)
  endif()
  set(CPACK_DEBIAN_SIVIA_PACKAGE_NAME sivia)
  # Each package's description starts with its own summary line.
  set(CPACK_DEBIAN_SIVIA_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

  set(CPACK_DEBIAN_LIB_PACKAGE_NAME libsivia${SIVIA_SOVERSION})
  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  # Its shlibs file, the ldconfig trigger, and no maintainer scripts: CPack writes ones
  # that call ldconfig, which the trigger does in their place (drop-ldconfig-calls.cmake
  # takes them out again).
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/deb/triggers)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb/drop-ldconfig-calls.cmake)
  # What the three packages of the library say of it, each package's description whole.
  set(sivia_library_about "The sivia library approximates a set of the plane, written as a formula in x
and y, by set inversion with interval analysis: it splits a box into pieces
proven inside the set, proven outside it, or too small to decide, the proofs
holding in exact real arithmetic.")
  set(CPACK_DEBIAN_LIB_DESCRIPTION "paves sets of the plane with interval boxes - shared library
${sivia_library_about} It gives the pieces, their areas and the
picture as PNG or SVG.
.
This package holds the shared library.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsivia-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libsivia${SIVIA_SOVERSION} (= ${PROJECT_VERSION}), libpng-dev")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "paves sets of the plane with interval boxes - development files
${sivia_library_about} It gives the pieces, their areas and the
picture as PNG or SVG.
.
This package holds the C++ header, the static library and the files that
pkg-config and CMake's find_package(sivia) read.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-sivia)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "paves sets of the plane with interval boxes - Python 3 module
${sivia_library_about}
.
This package holds the module sivia for Python 3: sivia.pave() gives the
pieces as NumPy arrays, their areas and the picture as PNG.")
endif()

include(CPack)
