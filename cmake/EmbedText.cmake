# embed_texts(output.cpp name1 file1 [name2 file2 ...])
# Writes a source file that defines, for each pair, `const char name[]` holding the file's
# bytes (not zero-terminated) and `const std::size_t nameSize`. Names may carry a namespace.
set(_embed_script ${CMAKE_CURRENT_LIST_DIR}/EmbedTextScript.cmake)

function(embed_texts output)
  set(pairs ${ARGN})
  set(files)
  list(LENGTH pairs count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 1 ${last} 2)
    list(GET pairs ${i} file)
    list(APPEND files ${file})
  endforeach()
  string(REPLACE ";" "|" encoded "${pairs}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DPAIRS=${encoded}" -P ${_embed_script}
    DEPENDS ${files} ${_embed_script}
    COMMENT "Embedding shading source"
    VERBATIM)
endfunction()
