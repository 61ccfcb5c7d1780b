# Gradients: the four shapes at 1920 x 1080 beside a direct evaluation of the same stops per
# pixel, in the same run.
kinemo_add_benchmark(NAME dialogs_gradient_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dialogs_gradient.cpp
                     LIBS kinemo_dialogs Palisk platform)
