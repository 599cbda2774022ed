# Calculation core: unit tests, and the differential test against decimal.js.
file(GLOB AQ_CALC_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/calc/*.cpp)
if(AQ_CALC_TEST_SOURCES)
  add_executable(calc_tests ${AQ_CALC_TEST_SOURCES})
  target_link_libraries(calc_tests PRIVATE aq_calc GTest::gtest_main)
  gtest_discover_tests(calc_tests PROPERTIES LABELS calc DISCOVERY_TIMEOUT 60)
endif()

set(AQ_DIFF_DIR ${AQ_SOURCE_DIR}/tests/diff)
if(EXISTS ${AQ_DIFF_DIR}/diff_check.cpp)
add_executable(calc_diff_check ${AQ_DIFF_DIR}/diff_check.cpp)
target_link_libraries(calc_diff_check PRIVATE aq_calc)
find_program(AQ_NODE node)
if(AQ_NODE)
  set(AQ_DIFF_CASES 100000 CACHE STRING "Cases of the differential test against decimal.js")
  add_test(NAME calc_diff_decimaljs
           COMMAND bash -o pipefail -c
                   "\"${AQ_NODE}\" \"${AQ_DIFF_DIR}/gen_cases.mjs\" --count ${AQ_DIFF_CASES} --seed 20240601 | \"$<TARGET_FILE:calc_diff_check>\""
           WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(calc_diff_decimaljs PROPERTIES LABELS "calc;diff" TIMEOUT 300)
endif()
endif()
