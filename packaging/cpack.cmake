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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)
endif()

include(CPack)
