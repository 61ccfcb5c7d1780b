# VLayer: MergeDib over a full-HD picture through a mask, fast rows against the reference rows.
kinemo_add_benchmark(NAME vlayer_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vlayer_bench.cpp
                     LIBS vlayer vdibcore Palisk platform)
