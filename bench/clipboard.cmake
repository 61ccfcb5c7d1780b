# The clipboard's frame list: 100 frames of 640 x 480 copied (written) and pasted (read back),
# beside memcpy of the same bytes.
kinemo_add_benchmark(NAME clipboard_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_bench.cpp
                     LIBS kinemo_clipboard kinemo_formats kinemo_model Palisk platform)
