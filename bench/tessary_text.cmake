# Tessary's text effects: one whole run (Prep, 20 Steps, End) of each at 640 x 480.
if(TARGET tessary_effects)
  kinemo_add_benchmark(NAME tessary_text_bench
                       SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessary_text.cpp
                       LIBS tessary_effects vdib vlayer vdibcore Palisk platform)
endif()
