# FLC: 300 frames of 640 x 480 written and read through the format object, reading beside
# Debian's ffmpeg (-threads 1) decoding the same file where it is installed, writing beside a
# copy of the frames' bytes.
kinemo_add_benchmark(NAME formats_flc_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_flc.cpp
                     LIBS kinemo_formats Palisk platform)
