# GIF: reading and writing a 300-frame 640 x 480 animation, beside giflib doing the same work
# where Debian's libgif-dev is installed (giflib serves this benchmark only).
find_package(GIF QUIET)
set(formats_gif_bench_libs kinemo_formats formats_testing kinemo_model Palisk platform)
if(GIF_FOUND)
  list(APPEND formats_gif_bench_libs GIF::GIF)
endif()
kinemo_add_benchmark(NAME formats_gif_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formats_gif.cpp
                     LIBS ${formats_gif_bench_libs})
if(GIF_FOUND)
  target_compile_definitions(formats_gif_bench PRIVATE KINEMO_BENCH_GIFLIB=1)
endif()
