# Writes a C++ source that holds the catalogue page's style sheet and script
# as they stand in their files, so the program carries them and the files
# stay real CSS and JavaScript for their own tools.
#   cmake -DSTYLE=page.css -DSCRIPT=page.js -DOUT=catalogue_assets.cpp -P embed.cmake
foreach(var STYLE SCRIPT OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed.cmake: ${var} not given")
  endif()
endforeach()

set(delimiter "KT_ASSET")
set(body "// Made by kartei/catalogue/embed.cmake from page.css and page.js: edit those.\n")
string(APPEND body "#include \"kartei/catalogue/assets.h\"\n\nnamespace kartei {\n")
foreach(pair "kCatalogueStyle;${STYLE}" "kCatalogueScript;${SCRIPT}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  file(READ "${file}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "embed.cmake: ${file} holds \")${delimiter}\"\" and cannot be embedded")
  endif()
  string(APPEND body "\nconst char ${name}[] = R\"${delimiter}(${text})${delimiter}\";\n")
endforeach()
string(APPEND body "\n}  // namespace kartei\n")

file(WRITE "${OUT}" "${body}")
