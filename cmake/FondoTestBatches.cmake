# Run after a test program is linked (fondo_add_test): lists its cases and
# writes, for ctest, one test a run of BATCH cases in their order, named
# "<program>[<i>] <suite>+<suite>...", whose timeout is TIMEOUT a case. Each
# runs through RUNNER (tests/support/run-batch.sh), which fails the batch
# when a case it lists reported no result. The cases named in ALONE get a
# test of their own.
#   cmake -D EXE= -D NAME= -D OUT= -D BATCH= -D TIMEOUT= -D SERIAL=ON|OFF
#         -D ENV=<a=b|c=d> -D DIR=<working folder> -D RUNNER=<script>
#         -D ALONE=<suite.case|suite.case> -P FondoTestBatches.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listed RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests: ${rc}\n${listed}")
endif()
string(REPLACE ";" "\\;" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
string(REPLACE "|" ";" env "${ENV}")
string(REPLACE "|" ";" alone "${ALONE}")

set(script "")
set(cases "")
set(suites "")
set(count 0)
set(batch 0)
set(suite "")
# Writes the batch gathered so far.
macro(flush_batch)
  if(count GREATER 0)
    math(EXPR batch "${batch} + 1")
    list(JOIN suites "+" suite_names)
    list(JOIN cases ":" filter)
    math(EXPR timeout "${TIMEOUT} * ${count}")
    set(test "${NAME}[${batch}] ${suite_names}")
    string(APPEND script
      "add_test([==[${test}]==] [==[${RUNNER}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${SERIAL}"
      " WORKING_DIRECTORY [==[${DIR}]==] ENVIRONMENT [==[${env};FONDO_TEST_PROCESS_TIMEOUT=${timeout}]==])\n")
    set(cases "")
    set(suites "")
    set(count 0)
  endif()
endmacro()
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(FIND alone "${suite}.${case}" own)
    if(NOT own EQUAL -1)
      flush_batch()
      list(REMOVE_ITEM alone "${suite}.${case}")
    endif()
    list(APPEND cases "${suite}.${case}")
    string(REGEX REPLACE "^.*/" "" short "${suite}")
    list(FIND suites "${short}" seen)
    if(seen EQUAL -1)
      list(APPEND suites "${short}")
    endif()
    math(EXPR count "${count} + 1")
    if(count EQUAL BATCH OR NOT own EQUAL -1)
      flush_batch()
    endif()
  endif()
endforeach()
flush_batch()
if(alone)
  message(FATAL_ERROR "${NAME}: no such case to run alone: ${alone}")
endif()
file(WRITE "${OUT}" "${script}")
