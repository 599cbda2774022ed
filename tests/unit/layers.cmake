# The include graph of src/: no include runs back up the layers; and the check
# itself on small trees.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME layers COMMAND ${Python3_EXECUTABLE} ${AQ_SOURCE_DIR}/scripts/check-layers ${AQ_SOURCE_DIR}/src)
  add_test(NAME layers_check
    COMMAND ${Python3_EXECUTABLE} -m unittest tests/layers/check_layers_test.py
    WORKING_DIRECTORY ${AQ_SOURCE_DIR})
  set_tests_properties(layers layers_check PROPERTIES LABELS layers)
endif()
