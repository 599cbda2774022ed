# Speed of the calculation core on the program's own formulas. Compare with
# decimal.js: bench/calc/compare.sh (needs a Release build).
add_executable(calc_bench ${CMAKE_CURRENT_LIST_DIR}/calc/formulas_bench.cpp)
target_link_libraries(calc_bench PRIVATE aq_calc benchmark::benchmark)
