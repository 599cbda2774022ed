# The updater (manifest, download, minisign, install step) and the main page's
# update check, with the real minisign and the real service on loopback.
find_program(AQ_MINISIGN minisign)
if(TARGET aq_updater AND TARGET aqualith-gateway AND AQ_MINISIGN)
  add_executable(updater_test
    ${CMAKE_CURRENT_LIST_DIR}/updater/minisign_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/manifest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/install_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/updater_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/update_check_test.cpp)
  target_include_directories(updater_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(updater_test PRIVATE aq_updater aq_updatecheck GTest::gtest_main Threads::Threads)
  target_compile_definitions(updater_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(updater_test aqualith-gateway)
  gtest_discover_tests(updater_test PROPERTIES LABELS updater DISCOVERY_TIMEOUT 30)
endif()
