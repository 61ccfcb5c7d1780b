# The frame strip painting a row of frames (cells per second), with and without the onion skin,
# beside the frame renderer drawing the same cells alone; the strip's layout at two frame counts.
kinemo_add_benchmark(NAME shell_strip_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_strip_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore_testing Palisk platform)
