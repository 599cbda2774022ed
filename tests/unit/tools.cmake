# The tool frame and every tool, driven as the user would; the worked examples
# in tools/golden/ run through the built command line.
file(GLOB _aq_tool_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tools/*_test.cpp)
add_executable(aq_tools_tests ${_aq_tool_tests})
target_link_libraries(aq_tools_tests PRIVATE aq_tools aq_headless GTest::gtest_main)
target_compile_definitions(aq_tools_tests PRIVATE AQ_TEST_DATA_DIR="${AQ_DATA_DIR}"
                                                  AQ_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/tools/golden"
                                                  AQ_CALC_BIN="$<TARGET_FILE:aqualith-calc>")
add_dependencies(aq_tools_tests aqualith-calc)
gtest_discover_tests(aq_tools_tests PROPERTIES LABELS tools DISCOVERY_TIMEOUT 60)
