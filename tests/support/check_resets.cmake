# Every process-wide variable of the shell, the engine and the display is put
# back by its folder's reset routines (ResetShellState and the routines it
# calls, likewise for the engine and the display), which the fixtures use to
# run the program again in one process.  A variable missing from them keeps
# its value from one test into the next.
#
# The variables are the folder library's data symbols (nm); a name counts as
# reset when it appears in the body of a `Reset...State(void)` routine of the
# folder (or of FreeArguments, which ResetShellState calls).  Constant tables
# the compiler places among the data are listed here.
#   cmake -DNM=nm -DROOT=<source> -DFOLDERS="shell=<lib>;engine=<lib>;..." -P check_resets.cmake
cmake_minimum_required(VERSION 3.20)
set(constant_tables JapaneseMenu Japanese MmErrors MixerEntries JapaneseTexts JapaneseCaption InputRefusals Timings)
set(failures "")
foreach(entry ${FOLDERS})
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 library)
  execute_process(COMMAND ${NM} -C --defined-only ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  # The bodies of the folder's reset routines.
  set(bodies "")
  file(GLOB sources ${ROOT}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} lines)
    set(inside FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "^void (Reset[A-Za-z]*State|FreeArguments)\\(void\\)")
        set(inside TRUE)
      endif()
      if(inside)
        string(APPEND bodies "${line}\n")
        if(line STREQUAL "}" OR line MATCHES "^void [A-Za-z]+\\(void\\) {.*}$")
          set(inside FALSE)
        endif()
      endif()
    endforeach()
  endforeach()
  string(REPLACE "\n" ";" symbol_lines "${symbols}")
  foreach(line IN LISTS symbol_lines)
    if(NOT line MATCHES "^[0-9a-f]+ [bBdD] (.+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(REPLACE "(anonymous namespace)::" "" name "${name}")
    # Function-local statics (scratch buffers), guards, the compiler's and the
    # sanitizers' own data (reserved names, names with a dot).
    if(name MATCHES "::|^guard variable|^typeinfo|^vtable|^__|\\.")
      continue()
    endif()
    if(name IN_LIST constant_tables)
      continue()
    endif()
    if(NOT bodies MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
      list(APPEND failures "${folder}: ${name}")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "process-wide variables no reset routine puts back:\n  ${text}")
endif()
