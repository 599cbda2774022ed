# Projects, undo and chained tools in the browser, entered as a guest: the
# program in browser mode against the real service on loopback, in headless Chromium.
find_program(AQ_NODE node)
if(AQ_NODE AND TARGET aqualith AND TARGET aqualith-gateway AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_projects
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/projects.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_projects PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 300 RESOURCE_LOCK loopback_browser)
  add_test(NAME e2e_supply_path_project
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/supply-path-project.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_supply_path_project PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 300 RESOURCE_LOCK loopback_browser)
endif()
