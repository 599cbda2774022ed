# The service client, against misbehaving servers in the test and the real service.
pkg_check_modules(CLIENT_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(client_test
  ${CMAKE_CURRENT_LIST_DIR}/client/failure_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/request_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/session_fields_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/upload_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/web_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/sync_option_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/client/reply_test.cpp)
target_include_directories(client_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
target_link_libraries(client_test PRIVATE aq_client PkgConfig::CLIENT_TEST_HTTPLIB GTest::gtest_main Threads::Threads)
gtest_discover_tests(client_test PROPERTIES LABELS client DISCOVERY_TIMEOUT 30)

# Against the real service, once its executable is part of the build.
if(TARGET aqualith-gateway)
  add_executable(client_gateway_test ${CMAKE_CURRENT_LIST_DIR}/client/real_gateway_test.cpp)
  target_include_directories(client_gateway_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(client_gateway_test PRIVATE aq_client PkgConfig::CLIENT_TEST_HTTPLIB GTest::gtest_main
    Threads::Threads)
  target_compile_definitions(client_gateway_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(client_gateway_test aqualith-gateway)
  gtest_discover_tests(client_gateway_test PROPERTIES LABELS client DISCOVERY_TIMEOUT 30)
endif()

# A tool session taking its reference data through the client from the service.
if(TARGET aqualith-gateway AND TARGET aq_tools)
  add_executable(client_tool_data_test ${CMAKE_CURRENT_LIST_DIR}/client/tool_data_test.cpp)
  target_include_directories(client_tool_data_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(client_tool_data_test PRIVATE aq_client aq_tools GTest::gtest_main Threads::Threads)
  target_compile_definitions(client_tool_data_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(client_tool_data_test aqualith-gateway)
  gtest_discover_tests(client_tool_data_test PROPERTIES LABELS client DISCOVERY_TIMEOUT 30)
endif()
