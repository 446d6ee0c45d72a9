# Locates the system libraries. Debian ships no CMake package for the split
# OpenCV modules, so those two are imported by hand.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# stb_image (Debian's libstb): the BMP decoder.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Exiv2: XMP for editors, EXIF shooting data.
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)

find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(cull_opencv INTERFACE)
target_include_directories(cull_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(cull_opencv INTERFACE ${OPENCV_IMGPROC_LIB} ${OPENCV_CORE_LIB})

if(CULL_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
endif()
if(CULL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(TIFF REQUIRED)  # tests write small DNG files
  # Tests write HEIF files with rotation boxes and several images, which
  # libvips' saver cannot.
  pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
endif()
if(CULL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
