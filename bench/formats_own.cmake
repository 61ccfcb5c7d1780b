# The own animation file: 300 frames of 640 x 480 with three layers written and read, beside the
# MNG writer and reader on the same frames flattened and beside zlib alone on the same bytes.
find_package(ZLIB REQUIRED)
kinemo_add_benchmark(NAME formats_own_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_own.cpp
                     LIBS kinemo_formats kinemo_model Palisk platform ZLIB::ZLIB)
