# A first start without the service: the program's core on a fresh store,
# every tool on the built-in data, then the service's copy taking over.
if(TARGET aq_appcore AND TARGET aqualith-gateway)
  add_executable(offline_test ${CMAKE_CURRENT_LIST_DIR}/offline/first_start_test.cpp)
  target_include_directories(offline_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(offline_test PRIVATE aq_appcore GTest::gtest_main Threads::Threads)
  target_compile_definitions(offline_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(offline_test aqualith-gateway)
  gtest_discover_tests(offline_test PROPERTIES LABELS offline DISCOVERY_TIMEOUT 30)
endif()
