# Start-up time of the desktop host beside a bare WebKitGTK window (run under xvfb-run).
if(TARGET aqualith)
  pkg_check_modules(BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(aq_startup_blank ${CMAKE_CURRENT_LIST_DIR}/startup_blank.cpp)
  target_link_libraries(aq_startup_blank PRIVATE PkgConfig::BENCH_WEBKIT)
  add_executable(aq_startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(aq_startup_bench PRIVATE benchmark::benchmark)
  add_dependencies(aq_startup_bench aqualith aq_startup_blank)
endif()
