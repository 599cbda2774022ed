# Pure page code (throttle, debounce, list moves, toast and route rules) under node's test runner.
find_program(AQ_NODE node)
if(AQ_NODE)
  add_test(NAME page_rules
    COMMAND ${AQ_NODE} --test ${AQ_SOURCE_DIR}/tests/page/
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(page_rules PROPERTIES LABELS page)
endif()
