# Orrelis: 20 steps of each effect at 640 x 480 beside Tessary's Fade on the same frames.
kinemo_add_benchmark(NAME orrelis_effects_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/orrelis_effects_bench.cpp
                     LIBS orrelis_effects tessary_effects vdib vlayer vdibcore Palisk platform)
