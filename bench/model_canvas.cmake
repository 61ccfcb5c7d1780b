# The animation model: flattening a full-HD frame canvas of 8 masked layers, frames per second.
kinemo_add_benchmark(NAME model_canvas_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_canvas_bench.cpp
                     LIBS kinemo_model vlayer vdib vdibcore Palisk platform)
