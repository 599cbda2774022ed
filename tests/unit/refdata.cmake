# The reference-data loader, the shipped tables and their built-in copy.
add_executable(refdata_test
  ${CMAKE_CURRENT_LIST_DIR}/refdata/loader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refdata/tables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refdata/builtin_test.cpp)
target_compile_definitions(refdata_test PRIVATE AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
target_link_libraries(refdata_test PRIVATE aq_refdata GTest::gtest_main)
gtest_discover_tests(refdata_test PROPERTIES LABELS refdata)
