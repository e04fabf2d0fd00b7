# How installer.buildinfo names the tools and libraries a build used: the
# version a header or a program states, and the Debian package that installed
# it, whose version tells builds of the same upstream version apart.
# Included by the build and by cmake -P scripts.

# header_version(OUT HEADER MACRO): the string HEADER defines MACRO as.
function(header_version out header macro)
  file(STRINGS ${header} lines REGEX "^#define[ \t]+${macro}[ \t]+\"")
  if(NOT lines MATCHES "\"([^\"]+)\"")
    message(FATAL_ERROR "${header}: no ${macro}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# program_version(OUT PROGRAM): the first line PROGRAM --version prints.
function(program_version out program)
  execute_process(COMMAND ${program} --version OUTPUT_VARIABLE text RESULT_VARIABLE failed
                  ERROR_QUIET)
  if(failed OR NOT text MATCHES "^([^\n]+)")
    message(FATAL_ERROR "${program} --version: ${failed}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# with_debian_package(VAR FILE): appends to VAR the Debian package that
# installed FILE and its version, as " (package version)"; VAR stays as it
# is where no package owns the file.
function(with_debian_package var file)
  get_filename_component(real ${file} REALPATH)
  execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                  ERROR_QUIET)
  if(failed OR NOT owner MATCHES "^([^ ,:]+(:[^ ,:]+)?): ")
    return()
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Package}\ \${Version} ${CMAKE_MATCH_1}
                  OUTPUT_VARIABLE package RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND package)
    set(${var} "${${var}} (${package})" PARENT_SCOPE)
  endif()
endfunction()
