# The Debian package: `cpack -G DEB` in the build folder makes
# brevant-photo-culling_<version>_<arch>.deb from the install rules, with its
# dependencies worked out by dpkg-shlibdeps from the programs' libraries.
set(CPACK_PACKAGE_NAME brevant-photo-culling)
set(CPACK_PACKAGE_VENDOR "Brevant")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast group review of photo shoots")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brevant Photo Culling developers <photo-culling@brevant.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The HEIF decoder is a libvips module (in libvips42) that dpkg-shlibdeps
# cannot see; the rest comes from the programs' own libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libvips42 (>= 8.14)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "fast group review of photo shoots
 Brevant Photo Culling reads a folder of photos (JPEG, PNG, TIFF, WebP, BMP,
 HEIC, AVIF and camera RAW), scores each one for sharpness, exposure, contrast
 and noise, joins near-identical frames into burst and stack groups and sorts
 every photo into six categories. The photographer reviews the shoot group by
 group and has every photo copied into a sorted output folder with a CSV
 report. Photos are only ever read.
 .
 This package holds the window program brevant-photo-culling and the
 command-line tool brevant-cull.")
include(CPack)
