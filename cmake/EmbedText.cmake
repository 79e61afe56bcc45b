# orvane_embed_bytes(<file> <variable>): sets <variable> to the bytes of <file> as C++ character
# literals, each followed by a comma, sixteen to a line: the initialiser of a char array. Every
# compiler takes an array of any length, where some limit a string literal (Microsoft's to 16,380
# bytes), and no byte of the file can end or change a literal.
function(orvane_embed_bytes file variable)
  file(READ ${file} hex HEX)
  string(REPEAT "[0-9a-f]" 32 sixteenBytes)
  string(REGEX REPLACE "(${sixteenBytes})" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()
