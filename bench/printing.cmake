# Printing: an A4 page of twenty frame cells written to PDF against compressing its raster with
# zlib alone, and a preview page against one StretchDIBits of the raster.
find_package(ZLIB REQUIRED)
kinemo_add_benchmark(NAME printing_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/printing_bench.cpp
                     LIBS platform ZLIB::ZLIB)
target_include_directories(printing_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform)
