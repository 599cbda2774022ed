# The work-order and invitation pages: their rules, and their commands against
# the real service on loopback.
if(TARGET aq_service_pages AND TARGET aqualith-gateway)
  pkg_check_modules(SERVICE_PAGES_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(service_pages_test
    ${CMAKE_CURRENT_LIST_DIR}/service_pages/gongdan_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service_pages/held_pictures_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service_pages/gongdan_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service_pages/invite_commands_test.cpp)
  target_include_directories(service_pages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(service_pages_test PRIVATE aq_service_pages PkgConfig::SERVICE_PAGES_TEST_HTTPLIB
    GTest::gtest_main Threads::Threads)
  target_compile_definitions(service_pages_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(service_pages_test aqualith-gateway)
  gtest_discover_tests(service_pages_test PROPERTIES LABELS service_pages DISCOVERY_TIMEOUT 30)
endif()
