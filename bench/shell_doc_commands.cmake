# The document's resize of 100 frames of 640 x 480, beside the scaler alone on the same images.
kinemo_add_benchmark(NAME shell_doc_commands_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_doc_commands_bench.cpp
                     LIBS kinemo_shell kinemo_model vdib vdibcore Palisk platform)
