# The service, tested over real HTTP on loopback.
if(TARGET aq_gateway_core)
  set(_gw ${CMAKE_CURRENT_LIST_DIR}/gateway)
  add_executable(gateway_tests
    ${_gw}/harness.cpp
    ${_gw}/pg_cluster.cpp
    ${_gw}/raw_socket.cpp
    ${_gw}/accounts_test.cpp
    ${_gw}/form_test.cpp
    ${_gw}/http_test.cpp
    ${_gw}/limits_test.cpp
    ${_gw}/tokens_test.cpp
    ${_gw}/work_orders_test.cpp
    ${_gw}/service_test.cpp
    ${_gw}/store_test.cpp
    ${_gw}/injection_test.cpp
    ${_gw}/captcha_image_test.cpp)
  pkg_check_modules(GATEWAY_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(gateway_tests PRIVATE aq_gateway_core PkgConfig::GATEWAY_TEST_HTTPLIB
    GTest::gtest_main)
  target_compile_definitions(gateway_tests PRIVATE AQ_SERVICE_FILES="${AQ_DATA_DIR}/service"
    AQ_DEPLOY_DIR="${AQ_SOURCE_DIR}/deploy")
  if(TARGET aqualith-gateway)
    target_sources(gateway_tests PRIVATE ${_gw}/executable_test.cpp)
    target_compile_definitions(gateway_tests PRIVATE AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>")
    add_dependencies(gateway_tests aqualith-gateway)

    # The installed service under attack, one row at a time; alone on the
    # machine, so that its one-second answers measure the service, not the load.
    add_executable(gateway_hostile_test ${_gw}/harness.cpp ${_gw}/pg_cluster.cpp ${_gw}/raw_socket.cpp ${_gw}/hostile_test.cpp)
    target_link_libraries(gateway_hostile_test PRIVATE aq_gateway_core PkgConfig::GATEWAY_TEST_HTTPLIB
      GTest::gtest_main)
    target_compile_definitions(gateway_hostile_test PRIVATE AQ_SERVICE_FILES="${AQ_DATA_DIR}/service"
      AQ_DEPLOY_DIR="${AQ_SOURCE_DIR}/deploy"
      AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>")
    add_dependencies(gateway_hostile_test aqualith-gateway)
    add_test(NAME gateway_hostile_test COMMAND gateway_hostile_test)

    # Two instances on PostgreSQL behind nginx, started by deploy/aqualith-service.
    add_executable(gateway_scale_test ${_gw}/harness.cpp ${_gw}/pg_cluster.cpp ${_gw}/scale_test.cpp)
    target_link_libraries(gateway_scale_test PRIVATE aq_gateway_core PkgConfig::GATEWAY_TEST_HTTPLIB
      GTest::gtest_main)
    target_compile_definitions(gateway_scale_test PRIVATE AQ_SERVICE_FILES="${AQ_DATA_DIR}/service"
      AQ_DEPLOY_DIR="${AQ_SOURCE_DIR}/deploy" AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>")
    add_dependencies(gateway_scale_test aqualith-gateway)
    add_test(NAME gateway_scale_test COMMAND gateway_scale_test)
    set_tests_properties(gateway_scale_test PROPERTIES LABELS gateway TIMEOUT 300)
    set_tests_properties(gateway_hostile_test PROPERTIES LABELS gateway TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
  # One process: each case starts its own server anyway, and a process per case
  # would double the run time under the sanitizers.
  add_test(NAME gateway_tests COMMAND gateway_tests)
  set_tests_properties(gateway_tests PROPERTIES LABELS gateway TIMEOUT 900)
  # The same cases on PostgreSQL: one private cluster for the run, a schema per case.
  add_test(NAME gateway_tests_pg COMMAND gateway_tests)
  set_tests_properties(gateway_tests_pg PROPERTIES LABELS gateway TIMEOUT 900
    ENVIRONMENT AQ_GATEWAY_DB=postgresql)
endif()
