# Installs the build into a scratch prefix and compares what it installed
# with its reviewed form (tests/support/compare_expected.py): every file and
# link, with its mode, under EXPECTED/install/tree.txt, and the desktop's
# entry and metadata under EXPECTED/desktop/. Paths are the prefix's, the
# prefix standing as @PREFIX@ and the directory of programs as @BINDIR@,
# which Debian makes games/.

# A script has no policies of its own: @PREFIX@ would be read as a variable.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX} ${MADE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)

function(normalise variable text)
  string(REPLACE "${PREFIX}/${BINDIR}/" "@PREFIX@/@BINDIR@/" text "${text}")
  string(REPLACE "${PREFIX}" "@PREFIX@" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(compare expected made)
  execute_process(COMMAND ${PYTHON} ${COMPARE} ${expected} ${made} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "what was installed under ${PREFIX} is not as ${expected} has it")
  endif()
endfunction()

# Each line led by its path, to be sorted by it.
execute_process(
  COMMAND find . -mindepth 1 -type l -printf "%P\t%M %P -> %l\n" -o ! -type d -printf "%P\t%M %P\n"
  WORKING_DIRECTORY ${PREFIX}
  OUTPUT_VARIABLE tree COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" tree "${tree}")
string(REPLACE "\n" ";" tree "${tree}")
list(SORT tree COMPARE STRING)
list(TRANSFORM tree REPLACE "^[^\t]*\t" "")
list(TRANSFORM tree REPLACE "^([^ ]+ )${BINDIR}/" "\\1@BINDIR@/")
list(JOIN tree "\n" tree)
normalise(tree "${tree}\n")
file(WRITE ${MADE}/tree.txt "${tree}")
compare(${EXPECTED}/install/tree.txt ${MADE}/tree.txt)

# The entry's Exec holds the prefix it was installed under.
file(GLOB desktop_files ${PREFIX}/${DATAROOTDIR}/applications/* ${PREFIX}/${DATAROOTDIR}/metainfo/*)
foreach(file IN LISTS desktop_files)
  file(READ ${file} text)
  normalise(text "${text}")
  cmake_path(GET file FILENAME name)
  file(WRITE ${MADE}/desktop/${name} "${text}")
endforeach()
compare(${EXPECTED}/desktop ${MADE}/desktop)
