# cmake -DOUTPUT=file.cpp -DINPUT=file -DFUNCTION=ns::name -DHEADER=h -P embed_text.cmake:
# a text file of the tree built into the program, returned by FUNCTION as a string_view.
file(READ "${INPUT}" content)
get_filename_component(name "${INPUT}" NAME)
set(out "// Generated from ${name} by cmake/embed_text.cmake.\n#include \"${HEADER}\"\n\n")
string(APPEND out "std::string_view ${FUNCTION}() {\n  return R\"vk4text(${content})vk4text\";\n}\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
