# The frame renderer of the animation views at three zooms, beside a plain flatten and one
# stretched transfer of the same picture.
kinemo_add_benchmark(NAME shell_views_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_views_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore_testing Palisk platform)
