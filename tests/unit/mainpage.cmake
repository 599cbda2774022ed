# The main page's open-page list and its commands.
if(TARGET aq_mainpage AND TARGET aqualith-gateway)
  add_executable(mainpage_test
    ${CMAKE_CURRENT_LIST_DIR}/mainpage/work_area_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainpage/catalog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainpage/main_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainpage/projects_chains_test.cpp)
  target_include_directories(mainpage_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client)
  target_link_libraries(mainpage_test PRIVATE aq_mainpage aq_refdata GTest::gtest_main Threads::Threads)
  target_compile_definitions(mainpage_test PRIVATE
    AQ_GATEWAY_BIN="$<TARGET_FILE:aqualith-gateway>" AQ_TEST_DATA_DIR="${AQ_DATA_DIR}")
  add_dependencies(mainpage_test aqualith-gateway)
  gtest_discover_tests(mainpage_test PROPERTIES LABELS mainpage DISCOVERY_TIMEOUT 30)
endif()

# The main page end to end: the program in browser mode against the real
# service on loopback, in headless Chromium.
find_program(AQ_NODE node)
if(AQ_NODE AND TARGET aqualith AND TARGET aqualith-gateway AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_main_page
    COMMAND ${AQ_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/e2e/main-page.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_main_page PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 400 RESOURCE_LOCK loopback_browser)
endif()

# The remembered window size: the desktop program under Xvfb, resized through the X server.
find_program(AQ_XVFB_RUN xvfb-run)
find_program(AQ_XDOTOOL xdotool)
if(AQ_NODE AND AQ_XVFB_RUN AND AQ_XDOTOOL AND TARGET aqualith AND TARGET aqualith-gateway AND EXISTS /usr/bin/chromium)
  add_test(NAME e2e_window_size
    COMMAND ${AQ_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
      ${AQ_NODE} --test ${AQ_SOURCE_DIR}/tests/e2e/window-size.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(e2e_window_size PROPERTIES
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>"
    LABELS e2e TIMEOUT 200 RESOURCE_LOCK loopback_browser)
endif()
