# Every C++ file is in the house format; scripts/check-format --fix mends it.
find_program(AQ_CLANG_FORMAT clang-format)
if(AQ_CLANG_FORMAT)
  add_test(NAME format COMMAND ${AQ_SOURCE_DIR}/scripts/check-format)
  set_tests_properties(format PROPERTIES LABELS layers)
endif()
