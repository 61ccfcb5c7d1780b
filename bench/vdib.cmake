# vdib: bicubic scaling (both kernels) and area resampling of a 1920 x 1080 picture. Benchmarks
# of further vdib routines join this executable as bench/vdib_<routine>_bench.cpp.
file(GLOB vdib_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vdib_bench.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/vdib_*_bench.cpp)
kinemo_add_benchmark(NAME vdib_bench SOURCES ${vdib_bench_sources}
                     LIBS vdib vdibcore Palisk platform)
