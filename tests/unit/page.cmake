# Pure page code (throttle, debounce, list moves, toast and route rules) under node's test runner.
find_program(AQ_NODE node)
if(AQ_NODE)
  add_test(NAME page_rules
    COMMAND ${AQ_NODE} --test ${AQ_SOURCE_DIR}/tests/page/
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(page_rules PROPERTIES LABELS page)
  # ESLint (npm, installed by scripts/setup) over the page and its node tests; eslint.config.js.
  add_test(NAME page_lint
    COMMAND ${AQ_NODE} ${AQ_SOURCE_DIR}/node_modules/eslint/bin/eslint.js --max-warnings=0 .
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(page_lint PROPERTIES LABELS page)
endif()

# The login page end to end: the program in browser mode against the real
# service on loopback, in headless Chromium.
if(AQ_NODE AND TARGET aqualith AND TARGET aqualith-gateway AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_login
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/login.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_login PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 300 RESOURCE_LOCK loopback_browser)
endif()

# The toast and the alert dialog as the page renders them, in headless Chromium.
if(AQ_NODE AND TARGET aqualith AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_page_components
    COMMAND ${AQ_NODE} --test ${AQ_SOURCE_DIR}/tests/e2e/components.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_page_components PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 180 RESOURCE_LOCK loopback_browser)
endif()
