# Login page support: the input check and the login commands.
pkg_check_modules(LOGIN_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(login_test
  ${CMAKE_CURRENT_LIST_DIR}/login/login_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login/login_commands_test.cpp)
target_link_libraries(login_test PRIVATE aq_login PkgConfig::LOGIN_TEST_HTTPLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(login_test PROPERTIES LABELS login DISCOVERY_TIMEOUT 30)
