# Writes to `output` one initializer {"name", SYS_name} a system call that
# the target's C library names, as its compiler's <sys/syscall.h> defines
# them, so that a test can tell the calls by name on any architecture.
function(guessing_game_system_call_names output)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/system_call_names.cpp)
  file(WRITE ${source} "#include <sys/syscall.h>\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E ${source} OUTPUT_VARIABLE definitions COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "#define SYS_[A-Za-z0-9_]+ " definitions "${definitions}")
  list(TRANSFORM definitions REPLACE "#define SYS_([A-Za-z0-9_]+) " "{\"\\1\", SYS_\\1},\n")
  list(SORT definitions)
  list(JOIN definitions "" initializers)
  file(CONFIGURE OUTPUT ${output} CONTENT "// Made from <sys/syscall.h> by cmake/SystemCallNames.cmake.\n${initializers}"
       @ONLY)
endfunction()
