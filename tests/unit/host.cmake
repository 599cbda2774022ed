# The host without a display: dispatcher, permissions, settings, asset map, browser mode.
if(TARGET aq_hostcore)
  add_executable(host_test
    ${CMAKE_CURRENT_LIST_DIR}/host/commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/permissions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/assets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/browser_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/page_engine_test.cpp)
  target_compile_definitions(host_test PRIVATE
    AQ_TEST_WEB_DIR="${AQ_SOURCE_DIR}/web"
    AQ_TEST_NODE_DIR="${AQ_SOURCE_DIR}/node_modules"
    AQ_TEST_SERVICE_URL="${AQ_SERVICE_URL}"
    AQ_TEST_ASSETGEN="$<TARGET_FILE:aq_assetgen>")
  target_link_libraries(host_test PRIVATE aq_hostcore GTest::gtest_main Threads::Threads)
  add_dependencies(host_test aq_assetgen)
  gtest_discover_tests(host_test PROPERTIES LABELS host DISCOVERY_TIMEOUT 30)
endif()

# The real window and web view under Xvfb, in one process so one X server serves all cases.
if(TARGET aq_desktop)
  find_program(AQ_XVFB_RUN xvfb-run)
  add_executable(host_window_test ${AQ_SOURCE_DIR}/tests/host/window_test.cpp)
  target_compile_definitions(host_window_test PRIVATE AQ_TEST_AQUALITH="$<TARGET_FILE:aqualith>")
  target_link_libraries(host_window_test PRIVATE aq_desktop GTest::gtest)
  add_dependencies(host_window_test aqualith)
  if(AQ_XVFB_RUN)
    add_test(NAME host_window
      COMMAND ${AQ_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:host_window_test>)
    # GTK and WebKit keep caches until exit; the sandbox needs user namespaces a
    # container may lack; the GPU paths have no GPU under Xvfb.
    set_tests_properties(host_window PROPERTIES LABELS host TIMEOUT 120
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;LIBGL_ALWAYS_SOFTWARE=1;WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1;WEBKIT_DISABLE_DMABUF_RENDERER=1;WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1")
  endif()
endif()

# The desktop's book dialogs under Xvfb: print (exported to PDF) and save.
if(TARGET aq_desktop AND AQ_XVFB_RUN)
  add_executable(book_dialogs_test ${AQ_SOURCE_DIR}/tests/host/book_dialogs_test.cpp)
  target_link_libraries(book_dialogs_test PRIVATE aq_desktop GTest::gtest)
  add_test(NAME book_dialogs COMMAND ${AQ_XVFB_RUN} -a $<TARGET_FILE:book_dialogs_test>)
  # GTK and D-Bus keep their caches until exit, as in host_window.
  set_tests_properties(book_dialogs PROPERTIES LABELS host TIMEOUT 120 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;NO_AT_BRIDGE=1")
endif()

# Browser mode: the real executable with headless Chromium.
find_program(AQ_HOST_NODE node)
if(TARGET aqualith AND AQ_HOST_NODE AND EXISTS /usr/bin/chromium)
  add_test(NAME host_serve
    COMMAND ${AQ_HOST_NODE} --test --test-concurrency=1 ${AQ_SOURCE_DIR}/tests/host/serve.test.mjs
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(host_serve PROPERTIES LABELS host TIMEOUT 240 RESOURCE_LOCK loopback_browser
    ENVIRONMENT "AQ_BIN_DIR=$<TARGET_FILE_DIR:aqualith>")
endif()

# The launcher with real programs in a real install folder, and the built one
# in front of the real program.
if(TARGET aqualith-launcher AND TARGET aqualith)
  add_executable(launcher_test ${CMAKE_CURRENT_LIST_DIR}/host/launcher_test.cpp)
  target_link_libraries(launcher_test PRIVATE aq_launcher GTest::gtest_main)
  target_compile_definitions(launcher_test PRIVATE AQ_TEST_LAUNCHER="$<TARGET_FILE:aqualith-launcher>")
  add_dependencies(launcher_test aqualith aqualith-launcher)
  gtest_discover_tests(launcher_test PROPERTIES LABELS host DISCOVERY_TIMEOUT 30)
endif()
