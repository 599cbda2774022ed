# Login page support: the input check and the login commands.
add_executable(login_test ${CMAKE_CURRENT_LIST_DIR}/login/login_check_test.cpp)
target_link_libraries(login_test PRIVATE aq_login GTest::gtest_main)
gtest_discover_tests(login_test PROPERTIES LABELS login)
