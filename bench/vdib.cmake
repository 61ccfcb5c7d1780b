# vdib: bicubic scaling (both kernels) and area resampling of a 1920 x 1080 picture. Benchmarks
# of further vdib routines join this executable as bench/vdib_<routine>_bench.cpp.
file(GLOB vdib_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vdib_bench.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/vdib_*_bench.cpp)
# Routines with an executable of their own (bench/vdib_<routine>.cmake) are not taken twice.
file(GLOB vdib_own_areas CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vdib_*.cmake)
foreach(area IN LISTS vdib_own_areas)
  get_filename_component(routine ${area} NAME_WE)
  list(REMOVE_ITEM vdib_bench_sources ${CMAKE_CURRENT_SOURCE_DIR}/${routine}_bench.cpp)
endforeach()
kinemo_add_benchmark(NAME vdib_bench SOURCES ${vdib_bench_sources}
                     LIBS vdib vdibcore Palisk platform)
