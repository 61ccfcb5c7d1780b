# Tessary's text effects: one whole run (Prep, 20 Steps, End) of each at 640 x 480.
if(TARGET tessary_frame)
  kinemo_add_benchmark(NAME tessary_text_bench
                       SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessary_text.cpp
                       LIBS tessary_frame vdib vlayer vdibcore Palisk platform)
endif()
