# The optimisation job's pictures beside ImageMagick and gifsicle (Debian imagemagick, gifsicle).
kinemo_add_benchmark(NAME optimise_quality_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/optimise_quality.cpp
                     LIBS kinemo_dialogs kinemo_formats formats_testing kinemo_model Palisk platform)
