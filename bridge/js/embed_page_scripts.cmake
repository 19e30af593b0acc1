# Turns the page scripts into one C++ source: each .js file becomes a std::string_view
# named <file>_js in korvandel::bridge::sources. Run with -DINPUT_DIR, -DOUTPUT and
# -DNAMES (file names without .js, separated by "|").
string(REPLACE "|" ";" names "${NAMES}")
set(delimiter "korvandel_js")
set(text "// Generated from bridge/js/*.js at build time; edit the .js files instead.\n")
string(APPEND text "#include \"bridge/js/page_script_sources.hpp\"\n\nnamespace korvandel::bridge::sources {\n")
foreach(name IN LISTS names)
  file(READ "${INPUT_DIR}/${name}.js" script)
  string(FIND "${script}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name}.js contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND text "\nextern const std::string_view ${name}_js = R\"${delimiter}(${script})${delimiter}\";\n")
endforeach()
string(APPEND text "\n}  // namespace korvandel::bridge::sources\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
