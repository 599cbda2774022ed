# The tool frame and every tool, driven as the user would.
file(GLOB _aq_tool_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/*_test.cpp)
add_executable(aq_tools_tests ${_aq_tool_tests})
target_link_libraries(aq_tools_tests PRIVATE aq_tools GTest::gtest_main)
target_compile_definitions(aq_tools_tests PRIVATE AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
gtest_discover_tests(aq_tools_tests PROPERTIES LABELS tools DISCOVERY_TIMEOUT 60)

# The command line from a fresh build: each tool on the project's data, book filled.
# A tool that needs steps before its book lists them in tools/cli_<id>.args.
if(TARGET aqualith-calc)
  file(GLOB _aq_tool_files CONFIGURE_DEPENDS ${AQ_SOURCE_DIR}/src/tools/tool_[0-9][0-9][0-9][0-9].cpp)
  foreach(_f ${_aq_tool_files})
    string(REGEX MATCH "tool_([0-9]+)\\.cpp$" _m ${_f})
    set(_aq_tool ${CMAKE_MATCH_1})
    set(_aq_actions --do book)
    set(_aq_args_file ${CMAKE_CURRENT_LIST_DIR}/tools/cli_${_aq_tool}.args)
    if(EXISTS ${_aq_args_file})
      file(READ ${_aq_args_file} _aq_actions)
      string(STRIP "${_aq_actions}" _aq_actions)
      separate_arguments(_aq_actions UNIX_COMMAND "${_aq_actions}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_aq_args_file})
    endif()
    add_test(NAME tools_cli_${_aq_tool}
             COMMAND aqualith-calc tool ${_aq_tool} --data ${AQ_DATA_DIR} ${_aq_actions})
    set_tests_properties(tools_cli_${_aq_tool} PROPERTIES
      LABELS tools
      PASS_REGULAR_EXPRESSION "\"computed\": true"
      FAIL_REGULAR_EXPRESSION "<--|\"book\": \"\"|出错")
  endforeach()
endif()
