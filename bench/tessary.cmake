# Tessary: one full run of each two-frame transition at 640 x 480 in 20 steps, the cost of the
# live preview.
kinemo_add_benchmark(NAME tessary_transitions_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessary_transitions_bench.cpp
                     LIBS tessary_effects vdib vlayer vdibcore Palisk platform)
