# The effect host: Tessary's Fade and Blinds at 640 x 480 in 20 steps through the preview engine
# beside a plain Prep, Step, End loop, and the effect list's Load beside bare module loading.
kinemo_add_benchmark(NAME effecthost_bench
                     SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/effecthost_bench.cpp
                     LIBS kinemo_effecthost kinemo_model vdib vlayer vdibcore Palisk platform)
if(TARGET effecthost_bench)
  add_dependencies(effecthost_bench Tessary)
  target_compile_definitions(effecthost_bench PRIVATE
                             EFFECTHOST_TESSARY_PATH="$<TARGET_FILE:Tessary>")
endif()
