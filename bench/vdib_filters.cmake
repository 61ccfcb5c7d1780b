# vdib filters: Gaussian blur (plain and lane paths) and free rotation of a 1920 x 1080 picture.
kinemo_add_benchmark(NAME vdib_filters_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vdib_filters_bench.cpp
                     LIBS vdib vdibcore Palisk platform)
