# The host without a display: dispatcher, permissions, settings, asset map, browser mode.
if(TARGET aq_hostcore)
  add_executable(host_test
    ${CMAKE_CURRENT_LIST_DIR}/host/commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/permissions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/assets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/browser_server_test.cpp)
  target_compile_definitions(host_test PRIVATE
    AQ_TEST_WEB_DIR="${AQ_SOURCE_DIR}/web"
    AQ_TEST_NODE_DIR="${AQ_SOURCE_DIR}/node_modules"
    AQ_TEST_SERVICE_URL="${AQ_SERVICE_URL}"
    AQ_TEST_ASSETGEN="$<TARGET_FILE:aq_assetgen>")
  target_link_libraries(host_test PRIVATE aq_hostcore GTest::gtest_main Threads::Threads)
  add_dependencies(host_test aq_assetgen)
  gtest_discover_tests(host_test PROPERTIES LABELS host DISCOVERY_TIMEOUT 30)
endif()
