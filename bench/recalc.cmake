# The path from one option change to nine recalculated tool views.
if(TARGET aq_tools AND TARGET aq_refdata)
  add_executable(aq_recalc_bench ${CMAKE_CURRENT_LIST_DIR}/recalc_bench.cpp)
  target_link_libraries(aq_recalc_bench PRIVATE aq_tools aq_refdata benchmark::benchmark)
  target_compile_definitions(aq_recalc_bench PRIVATE AQ_BENCH_DATA_DIR="${AQ_DATA_DIR}"
                                                   AQ_BENCH_GOLDEN_DIR="${AQ_SOURCE_DIR}/tests/unit/tools/golden")
endif()
