# The still-image modules: a 1920 x 1080 picture read and written through the job runner per
# module, beside the codec library's own calls on the same picture in the same run.
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
kinemo_add_benchmark(NAME formats_modules_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_modules.cpp
                     LIBS kinemo_format_modules kinemo_formats formats_testing Palisk platform JPEG::JPEG
                          TIFF::TIFF PkgConfig::WEBP)
