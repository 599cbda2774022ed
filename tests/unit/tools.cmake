# The tool frame and tools 1001, 1004, 3001, driven as the user would.
add_executable(aq_tools_tests
  ${CMAKE_CURRENT_LIST_DIR}/tools/frame_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/session_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/tool_1001_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/tool_1004_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/tool_3001_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/headless_test.cpp)
target_link_libraries(aq_tools_tests PRIVATE aq_tools GTest::gtest_main)
target_compile_definitions(aq_tools_tests PRIVATE AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
gtest_discover_tests(aq_tools_tests PROPERTIES LABELS tools DISCOVERY_TIMEOUT 60)

# The command line from a fresh build: each tool on the project's data, book filled.
if(TARGET aqualith-calc)
  foreach(_aq_tool 1001 1004 3001)
    set(_aq_actions --do book)
    if(_aq_tool EQUAL 1004)
      set(_aq_actions --do add --do calc --do book)
    endif()
    add_test(NAME tools_cli_${_aq_tool}
             COMMAND aqualith-calc tool ${_aq_tool} --data ${AQ_DATA_DIR} ${_aq_actions})
    set_tests_properties(tools_cli_${_aq_tool} PROPERTIES
      LABELS tools
      PASS_REGULAR_EXPRESSION "\"computed\": true"
      FAIL_REGULAR_EXPRESSION "<--|\"book\": \"\"|出错")
  endforeach()
endif()
