# A short libFuzzer run of every target on its corpus (clang, outside the
# debug preset's compiler); the long runs are tests/fuzz/run.sh by hand.
find_program(AQ_CLANGXX clang++)
if(AQ_CLANGXX)
  foreach(_t formula store_codec manifest minisign entry_name gateway_form)
    add_test(NAME fuzz_${_t} COMMAND ${AQ_SOURCE_DIR}/tests/fuzz/run.sh ${_t} 30)
    set_tests_properties(fuzz_${_t} PROPERTIES LABELS fuzz TIMEOUT 1200 RESOURCE_LOCK fuzz_build)
  endforeach()
endif()
