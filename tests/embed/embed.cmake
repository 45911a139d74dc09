# Configures tests/embed/outside (which adds the project from KELDAP_SOURCE) in WORK, builds its
# program and runs it.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
step(configuring ${CMAKE_COMMAND} -S ${OUTSIDE} -B ${WORK} -DKELDAP_SOURCE=${KELDAP_SOURCE} -DKELDAP_TESTS=ON
     -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} ${launcher})
step(building ${CMAKE_COMMAND} --build ${WORK} --target outside --parallel 4)
step(running ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${WORK}/outside)
if(NOT out MATCHES "built on keldap_platform")
  message(FATAL_ERROR "the program built on the platform said: ${out}")
endif()
