# Fails, naming each file and line, where an include breaks the folder map:
#   shell/ engine/ display/ fileinfo/ resources/  the platform's top-level headers
#                                                  ("platform/user.h"), one another's, the C, C++
#                                                  and POSIX headers; no Qt, sound-server, Ogg, FFmpeg
#                                                  or MPEG-library header and nothing under platform/*/.
#   platform/ outside platform/testing/           never "platform/testing/...".
#   bench/ fuzz/ tests/                            anything.
#   cmake -DROOT=<source tree> -P check_includes.cmake
set(PROGRAM_FOLDERS shell engine display fileinfo resources)
set(FOREIGN "^(Q[A-Za-z]*|Qt[A-Za-z]*/.*|pulse/.*|ogg/.*|libav[a-z]*/.*|libsw[a-z]*/.*|mpg123\\.h|fmt123\\.h)$")
set(faults "")

function(include_lines file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

foreach(folder ${PROGRAM_FOLDERS})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(file ${files})
    include_lines(${file} lines)
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name "${line}")
      file(RELATIVE_PATH rel ${ROOT} ${file})
      if(name MATCHES "${FOREIGN}")
        list(APPEND faults "${rel}: ${name}: a program folder includes no Qt, sound-server, Ogg, FFmpeg or MPEG-library header")
      elseif(name MATCHES "^platform/.*/")
        list(APPEND faults "${rel}: ${name}: a program folder includes only the platform's top-level headers")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE files ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h)
foreach(file ${files})
  file(RELATIVE_PATH rel ${ROOT} ${file})
  if(rel MATCHES "^platform/testing/")
    continue()
  endif()
  include_lines(${file} lines)
  foreach(line ${lines})
    if(line MATCHES "platform/testing/" OR line MATCHES "[<\"]testing/")
      list(APPEND faults "${rel}: ${line}: only platform/testing/ and the tests include platform/testing/")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the folder map:\n${text}")
endif()
message(STATUS "includes follow the folder map")
