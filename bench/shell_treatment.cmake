# The transparency treatment of frames (pixels per second) beside a plain loop over the same
# pixels doing the same test, in one run.
kinemo_add_benchmark(NAME shell_treatment_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_treatment_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore_testing Palisk platform)
