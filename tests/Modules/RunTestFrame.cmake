# Runs the test frame program (TESTFRAME) against the DTM library (DTM) in a
# fresh work folder (WORK) as the given FDT version (FDT), with the DTM's log
# kept in the work folder, and checks its exit code and the key lines of its
# report. With EXPECT_FAILURE the run must fail with exit code 1 and say why.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{KR70_APPDATA} ${WORK}/appdata)
execute_process(
  COMMAND ${TESTFRAME} --dtm ${DTM} --work ${WORK} --fdt ${FDT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE exit_code
  TIMEOUT 240)
message("${output}")
if(errors)
  message("stderr:\n${errors}")
endif()

if(EXPECT_FAILURE)
  if(NOT exit_code EQUAL 1)
    message(FATAL_ERROR "exit code ${exit_code}, expected 1")
  endif()
  foreach(line "!! FAILED: the DTM library .* does not exist" "result +FAILED")
    if(NOT output MATCHES "${line}")
      message(FATAL_ERROR "the report lacks a line matching: ${line}")
    endif()
  endforeach()
  return()
endif()

if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "exit code ${exit_code}, expected 0")
endif()
set(expected
  "-> DllRegisterServer of fluxBRIDGESatellite_01.so +S_OK"
  "-> DllRegisterServer of TarvonixKR70.so +S_OK"
  "ProgID TarvonixKR70.DTMCore -> CurVer TarvonixKR70.DTMCore.1"
  "ThreadingModel Apartment"
  "-> CoCreateInstance\\(TarvonixKR70.DTMCore\\) +S_OK"
  "-> IPersistStreamInit::InitNew +S_OK"
  "-> IDtm2::Environment2\\(FDT ${FDT}\\) +TRUE"
  "-> IDtm::InitNew\\(device type KR70\\) +TRUE +state Running"
  "-> IDtm::Config\\(user level maintenance\\) +TRUE +state Configured"
  "-> IDtm::SetCommunication\\(HART channel\\) +TRUE +state CommunicationSet"
  "-> IDtmInformation::GetInformation +S_OK"
  "-> IDtm::GetFunctions\\(engineering\\) +S_OK"
  "-> IDtmParameter::GetParameters\\(\"FDT\"\\) +S_OK"
  "DTM tag \"KR70\""
  "-> IPersistStreamInit::Save\\(clear dirty\\) +S_OK"
  "data set written to "
  "-> IDtm::PrepareToReleaseCommunication +TRUE"
  "<- IDtmEvents::OnPreparedToReleaseCommunication\\(\"PT-101\"\\)"
  "-> IDtm::ReleaseCommunication +TRUE +state Configured"
  "-> IDtm::PrepareToRelease +TRUE +state Zombie"
  "<- IDtmEvents::OnPreparedToRelease\\(\"PT-101\"\\)"
  "-> final IDtm::Release +0 references left, object destroyed"
  "-> IPersistStreamInit::Load\\(data set file\\) +S_OK +state ExistingCreated"
  "-> IDtm2::Environment2\\(FDT ${FDT}\\) +TRUE +state Running"
  "same DTM tag, address, device type and variables as DTM object 1"
  "-> DllCanUnloadNow +S_OK"
  "result +success")
foreach(line ${expected})
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the report lacks a line matching: ${line}")
  endif()
endforeach()
