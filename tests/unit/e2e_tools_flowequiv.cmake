# Tools 1005 and 3002 in the browser: the program in browser mode against the
# real service on loopback, in headless Chromium.
if(AQ_NODE AND TARGET aqualith AND TARGET aqualith-gateway AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_tools_flowequiv
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/tools-flowequiv.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_tools_flowequiv PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 300 RESOURCE_LOCK loopback_browser)
endif()
