# The mask brush's paint row over 1920-byte rows beside a plain loop dividing by 255.
kinemo_add_benchmark(NAME drawing_mask_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/drawing_mask.cpp
                     LIBS kinemo_drawing kinemo_model vdibcore Palisk platform)
