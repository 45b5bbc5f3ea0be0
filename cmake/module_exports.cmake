# Writes the linker's dynamic list for the command: every symbol the window module names, defined
# or not. The command exports those alone, so the module binds to the command's engine (its
# singletons included: a module's own copy of an inline static would be a second engine) while
# the loader is not made to search thousands of exports at every start.
# Run as: cmake -DNM=nm -DMODULE=ward360-window.so -DOUT=list -P module_exports.cmake
execute_process(COMMAND ${NM} -D --format=posix ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  if(name)
    list(APPEND names "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
string(ASCII 59 semicolon)  # written out, not a list separator
set(body "")
foreach(name IN LISTS names)
  string(APPEND body "  \"${name}\"${semicolon}\n")
endforeach()
file(WRITE ${OUT}.tmp "{\n${body}}${semicolon}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
