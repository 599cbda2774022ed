# The local store: durable writes, reads, the text codec, option changes.
if(TARGET aq_store)
  add_executable(aq_store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
  target_link_libraries(aq_store_bench PRIVATE aq_store benchmark::benchmark)
endif()
