# PNG and MNG: decoding and encoding a 1920 x 1080 RGBA image with the PNG codec, beside libpng
# doing the same work where Debian's libpng-dev is installed (libpng serves this benchmark
# only), and an MNG animation written and read through the format object.
find_package(PNG QUIET)
set(formats_mng_bench_libs kinemo_formats Palisk platform)
if(PNG_FOUND)
  list(APPEND formats_mng_bench_libs PNG::PNG)
endif()
kinemo_add_benchmark(NAME formats_mng_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_mng.cpp
                     LIBS ${formats_mng_bench_libs})
if(PNG_FOUND)
  target_compile_definitions(formats_mng_bench PRIVATE KINEMO_BENCH_LIBPNG=1)
endif()
