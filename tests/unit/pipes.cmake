# Pipe table filter and the hydraulic helpers.
add_executable(pipes_test ${CMAKE_CURRENT_LIST_DIR}/pipes/pipes_test.cpp)
target_link_libraries(pipes_test PRIVATE aq_calc GTest::gtest_main)
gtest_discover_tests(pipes_test PROPERTIES LABELS pipes)
