# The undo history: capturing and restoring 100 frames of 640 x 480 with eight masked layers,
# beside plain copies of the same images.
kinemo_add_benchmark(NAME shell_undo_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_undo_bench.cpp
                     LIBS kinemo_shell kinemo_model vdibcore Palisk platform)
