# The animation model: building, deleting and cloning a 5000-frame animation of 320 x 240 frames.
kinemo_add_benchmark(NAME model_frameset_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_frameset_bench.cpp
                     LIBS kinemo_model vlayer vdib vdibcore Palisk platform)
