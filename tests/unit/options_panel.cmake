# The options panel's rules and commands, and the option sync the main page
# starts, against a recording server and the real service on loopback.
if(TARGET aq_options AND TARGET aq_mainpage AND TARGET aqualith-gateway)
  pkg_check_modules(OPTIONS_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(options_panel_test
    ${CMAKE_CURRENT_LIST_DIR}/options/panel_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options/options_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options/option_sync_test.cpp)
  target_include_directories(options_panel_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(options_panel_test PRIVATE aq_options aq_mainpage aq_refdata PkgConfig::OPTIONS_TEST_HTTPLIB
    GTest::gtest_main Threads::Threads)
  target_compile_definitions(options_panel_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(options_panel_test aqualith-gateway)
  gtest_discover_tests(options_panel_test PROPERTIES LABELS options DISCOVERY_TIMEOUT 30)
endif()
