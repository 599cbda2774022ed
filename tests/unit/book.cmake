# Books as documents, read back with the real readers: python-docx (Debian's
# python3-docx) and poppler's pdftotext and pdftoppm.
file(GLOB _aq_book_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/book/*_test.cpp)
add_executable(book_test ${_aq_book_tests})
target_link_libraries(book_test PRIVATE aq_book aq_headless GTest::gtest_main)
target_compile_definitions(book_test PRIVATE AQ_TEST_DATA_DIR="${AQ_DATA_DIR}"
                                             AQ_READ_DOCX="${CMAKE_CURRENT_LIST_DIR}/book/read_docx.py"
                                             AQ_CALC_BIN="$<TARGET_FILE:aqualith-calc>")
add_dependencies(book_test aqualith-calc)
gtest_discover_tests(book_test PROPERTIES LABELS book DISCOVERY_TIMEOUT 60)
