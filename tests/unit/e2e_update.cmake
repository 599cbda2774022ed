# Updates and the user panel end to end: the program in browser mode against
# the real service on loopback, in headless Chromium.
find_program(AQ_NODE node)
find_program(AQ_E2E_MINISIGN minisign)
find_program(AQ_E2E_SQLITE sqlite3)
if(AQ_NODE AND AQ_E2E_MINISIGN AND AQ_E2E_SQLITE AND TARGET aqualith AND TARGET aqualith-gateway
   AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_update
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/update.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_update PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 400 RESOURCE_LOCK loopback_browser)
  add_test(NAME e2e_user_panel
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/user-panel.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_user_panel PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 300 RESOURCE_LOCK loopback_browser)
endif()
