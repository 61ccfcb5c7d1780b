# A drag over a strip: 1000 drag-over moves along the row through the frames' drop target, beside
# 1000 bare HitTestDrop calls at the same points, in the same run.
kinemo_add_benchmark(NAME shell_dnd_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_dnd_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore_testing Palisk platform)
