# AVI: 300 frames of 640 x 480 decoded (uncompressed, RLE8, Motion JPEG) and written
# (uncompressed, Motion JPEG) through the vfw room, beside Debian's ffmpeg (-threads 1) doing the
# same work where it is installed.
kinemo_add_benchmark(NAME formats_avi_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_avi.cpp
                     LIBS platform)
