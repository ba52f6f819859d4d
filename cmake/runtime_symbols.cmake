# Writes a linker script that makes the program hold every symbol of the
# C++ runtime that the screens module calls (cmake -DNM=... -DMODULE=...
# -DRUNTIME=... -DOUT=... -P runtime_symbols.cmake).
#
# The program links the C++ runtime statically and exports what it holds;
# the module links no runtime of its own, so that its calls bind to the
# program's one copy. A static link takes from the runtime only what the
# program calls, so each symbol that the module leaves undefined and the
# shared runtime (RUNTIME) defines is named here as EXTERN: the program's
# link then takes it in as well.
foreach(var NM MODULE RUNTIME OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "runtime_symbols.cmake needs -D${var}=...")
  endif()
endforeach()

function(symbol_names file which out)
  execute_process(COMMAND ${NM} -D ${which} --format=posix ${file}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not list the symbols of ${file}")
  endif()
  # "name[@version] type [value size]" a line; the version goes.
  string(REGEX REPLACE "@[^ \n]*" "" listing "${listing}")
  string(REGEX REPLACE " [^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" names "${listing}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbol_names(${RUNTIME} --defined-only runtime)
foreach(name IN LISTS runtime)
  set(in_runtime_${name} 1)
endforeach()
symbol_names(${MODULE} --undefined-only wanted)
set(script "/* The C++ runtime symbols that ${MODULE} calls. */\n")
set(count 0)
foreach(name IN LISTS wanted)
  if(name AND DEFINED in_runtime_${name})
    string(APPEND script "EXTERN(${name})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${MODULE} calls nothing of ${RUNTIME}: is it linked with a runtime of its own?")
endif()
# Written only when it changes, so that the program is not linked again
# for nothing.
file(WRITE ${OUT}.new "${script}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
