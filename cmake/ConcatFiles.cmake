# Writes OUTPUT as the text files of INPUTS one after the other, line ends as LF (names split by
# "|", which a build command passes whole where a ";" would split it).
#   cmake -DOUTPUT=<file> -DINPUTS=<a>|<b> -P ConcatFiles.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
file(WRITE "${OUTPUT}" "")
foreach(input IN LISTS inputs)
  file(READ "${input}" content)
  file(APPEND "${OUTPUT}" "${content}")
endforeach()
