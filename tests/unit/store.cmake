# The local store, cache, user and option stores, device identifier.
# The durability test starts this writer 200 times; sanitizer start-up would
# dominate its run time, so it is built plain from the store's sources.
add_executable(aq_store_writer ${CMAKE_CURRENT_LIST_DIR}/store/store_writer.cpp ${AQ_SOURCE_DIR}/src/store/local_store.cpp
  ${AQ_SOURCE_DIR}/src/store/text_codec.cpp ${AQ_SOURCE_DIR}/src/store/platform_linux.cpp)
target_include_directories(aq_store_writer PRIVATE ${AQ_SOURCE_DIR}/src)
target_link_libraries(aq_store_writer PRIVATE PkgConfig::SQLITE3)
foreach(_prop COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(_opts aq_store_writer ${_prop})
  if(_opts)
    list(FILTER _opts EXCLUDE REGEX "sanitize")
    set_target_properties(aq_store_writer PROPERTIES ${_prop} "${_opts}")
  endif()
endforeach()

add_executable(store_test
  ${CMAKE_CURRENT_LIST_DIR}/store/text_codec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/local_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/store_damage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/user_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/option_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/device_id_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/durability_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store/project_store_test.cpp)
target_link_libraries(store_test PRIVATE aq_store GTest::gtest_main)
target_compile_definitions(store_test PRIVATE AQ_STORE_WRITER="$<TARGET_FILE:aq_store_writer>")
add_dependencies(store_test aq_store_writer)
gtest_discover_tests(store_test PROPERTIES LABELS store TIMEOUT 300)
