# VDibCore: the nearest-colour search with and without its cache, and whole-image creation.
kinemo_add_benchmark(NAME vdibcore_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vdibcore_bench.cpp
                     LIBS vdibcore Palisk platform)
