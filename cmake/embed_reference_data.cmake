# Writes a C++ source that holds every reference table (DATA_DIR/reference/*.json)
# and calculation-book template (DATA_DIR/calcbook/*.txt) byte for byte.
# Run at build time: cmake -DDATA_DIR=... -DOUTPUT=... -P embed_reference_data.cmake
file(GLOB _tables RELATIVE ${DATA_DIR} ${DATA_DIR}/reference/*.json)
file(GLOB _books RELATIVE ${DATA_DIR} ${DATA_DIR}/calcbook/*.txt)
set(_files ${_tables} ${_books})
list(SORT _files)

set(_arrays "")
set(_entries "")
set(_n 0)
foreach(_rel IN LISTS _files)
  file(READ ${DATA_DIR}/${_rel} _hex HEX)
  string(LENGTH "${_hex}" _len)
  if(_len EQUAL 0)
    string(APPEND _arrays "const unsigned char f${_n}[1] = {0};\n")
    string(APPEND _entries "    {\"${_rel}\", f${_n}, 0},\n")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(APPEND _arrays "const unsigned char f${_n}[] = {${_bytes}};\n")
    string(APPEND _entries "    {\"${_rel}\", f${_n}, sizeof f${_n}},\n")
  endif()
  math(EXPR _n "${_n} + 1")
endforeach()

set(_text "// Generated from the data folder at build time; do not edit.
#include \"store/builtin_data.h\"

namespace aq {
namespace {
${_arrays}}  // namespace

const std::vector<BuiltinFile>& builtinFiles() {
  static const std::vector<BuiltinFile> files{
${_entries}  };
  return files;
}

}  // namespace aq
")
file(WRITE ${OUTPUT} "${_text}")
