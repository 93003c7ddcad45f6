# Writes one page script into a C++ source as a string literal; the build runs it (cmake -P)
# whenever the script changes:
#   cmake -DNAME=<C++ name> -DINPUT=<script.js> -DOUTPUT=<source.cpp> -P page_script.cmake
file(READ "${INPUT}" text)
get_filename_component(file "${INPUT}" NAME)
if(text MATCHES "\\)script\"")
  message(FATAL_ERROR "${INPUT} holds the literal's closing delimiter )script\"")
endif()
file(WRITE "${OUTPUT}"
     "// Generated from web/framework/${file} by page_script.cmake; do not edit.\n"
     "#include \"framework/gtk/page_scripts.hpp\"\n\n"
     "namespace talvor::fw::gtk::page_scripts {\n\n"
     "extern const char ${NAME}[] = R\"script(${text})script\";\n\n"
     "}  // namespace talvor::fw::gtk::page_scripts\n")
