# MPEG-1: 300 frames of 640 x 480 (made by Debian's ffmpeg when the benchmark starts) decoded by
# the project's decoder and read through the format object, beside ffmpeg (-threads 1) decoding
# the same file; the IDCT in blocks per second beside the double-precision reference.
kinemo_add_benchmark(NAME formats_mpeg_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_mpeg.cpp
                     LIBS kinemo_formats kinemo_mpeg1 Palisk platform)
