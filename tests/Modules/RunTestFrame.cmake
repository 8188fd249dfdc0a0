# Runs the test frame program (TESTFRAME) against the DTM library (DTM) in a
# fresh work folder (WORK) as the given FDT version (FDT), with a HART trace
# and the call trace (--calls), and checks its exit code and the key lines of
# its report: the DTM's log must follow the work folder by itself; the
# commissioned transmitter is healthy (no reply says "saturated"). With
# EXPECT_FAILURE the run must fail with exit code 1 and give the reason
# FAILURE (a regular expression); with
# REGISTRY_IN_THE_WAY a folder stands where the frame's registry file goes.
# With METHOD the run also starts that device method with the answers ANSWERS
# (one per page, separated by @@), and the report must show each line of
# METHOD_LINES (regular expressions separated by @@) in that order.
string(REPLACE "@@" ";" ANSWERS "${ANSWERS}")
string(REPLACE "@@" ";" METHOD_LINES "${METHOD_LINES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(REGISTRY_IN_THE_WAY)
  file(MAKE_DIRECTORY ${WORK}/registry/in-the-way)
endif()
unset(ENV{KR70_APPDATA})
set(trace ${WORK}/hart-trace.txt)
set(method_arguments)
if(METHOD)
  list(APPEND method_arguments --method ${METHOD})
  foreach(answer ${ANSWERS})
    list(APPEND method_arguments --answer ${answer})
  endforeach()
endif()
execute_process(
  COMMAND ${TESTFRAME} --calls --dtm ${DTM} --work ${WORK} --fdt ${FDT} --trace ${trace} ${method_arguments}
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
  foreach(line "!! FAILED: ${FAILURE}" "result +FAILED"
               "DTM log +\\(not known: the run stopped before the DTM's settings were read\\)")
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
  "HART device +a simulated KR70 at polling address 0, long address [0-9A-F][0-9A-F]( [0-9A-F][0-9A-F])+, behind the frame.s HART channel"
  "-> IDtm::SetCommunication\\(HART channel\\) +TRUE +state CommunicationSet"
  "-> IDtmOnlineParameter::UploadRequest\\(upload-1\\) +TRUE"
  "<- IDtmEvents::OnUploadFinished\\(\"upload-1\", TRUE\\)"
  "identity +the upload found the expected KR70"
  "tag \\(tag\\) uploaded: \"KR70 PT1\""
  "damping \\(pressureDampingValue\\) uploaded: \"2.500\" s"
  "upper range value \\(upperRange_value\\) uploaded: \"250.000\" kPa"
  "-> IDtmOnlineParameter::DownloadRequest\\(download-1\\) +TRUE"
  "<- IDtmEvents::OnDownloadFinished\\(\"download-1\", TRUE\\)"
  "downloaded +the simulated KR70 now holds damping 3.750"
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
  "loaded values +tag \"KR70 PT1\", damping \"3.750\" s"
  "same DTM tag, address, device type and variables as DTM object 1"
  "-> DllCanUnloadNow +S_OK"
  "DTM log +${WORK}/appdata/Zenvard/DTMlogging/[^ ]+ \\([0-9]+ bytes; this run: [1-9][0-9]* expected entries that it brings about on purpose, listed below, no unexpected error\\)"
  "channel: command 0: response code 0 \\(No command-specific errors\\), device status 0x00, 12 data bytes"
  "channel: command 34: response code 0 \\([^)]*\\), device status 0x40 \\(configuration changed\\)"
  "HART exchanges +[1-9][0-9]* \\([0-9]+ bytes, [0-9.]+ s on the wire at 1200 bit/s, 11 bits a byte\\)"
  "HART trace +${trace} \\([1-9][0-9]* frames\\)"
  "device +Tarvonix KR70, tag \"KR70 PT1\": manufacturer 188, device type 125, device id 0x00A7C1, polling address 0"
  "changed +damping \"2.500\" s -> \"3.750\" s: applied to the data set and downloaded"
  "PT-101 +damping \"2.500\" s -> \"3.750\" s, the reloaded data set holds \"3.750\" s\n  result +success")
foreach(line ${expected})
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the report lacks a line matching: ${line}")
  endif()
endforeach()
if(output MATCHES "saturated")
  message(FATAL_ERROR "the report says \"saturated\": the commissioned transmitter's output should follow its pressure")
endif()
# The second DTM object's release waits for that object's own signal, not
# for the first object's, which has the same system tag.
string(FIND "${output}" "== DTM object 2: release" second_release)
if(second_release EQUAL -1)
  message(FATAL_ERROR "the report lacks the release of DTM object 2")
endif()
string(SUBSTRING "${output}" ${second_release} -1 release_lines)
set(rest "${release_lines}")
foreach(line "-> IDtm::PrepareToRelease" "<- IDtmEvents::OnPreparedToRelease\\(\"PT-101\"\\)"
             "prepared to release after" "-> final IDtm::Release +0 references left")
  string(REGEX MATCH "${line}.*" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "the release of DTM object 2 lacks, at its place, a line matching: ${line}")
  endif()
  string(REGEX REPLACE "^${line}" "" rest "${found}")
endforeach()
# The method's lines in their order.
set(rest "${output}")
foreach(line ${METHOD_LINES})
  string(REGEX MATCH "${line}.*" found "${rest}")
  if(NOT found)
    message(FATAL_ERROR "the report lacks, at its place, a line matching: ${line}")
  endif()
  string(REGEX REPLACE "^${line}" "" rest "${found}")
endforeach()
if(NOT EXISTS ${trace})
  message(FATAL_ERROR "no trace file ${trace}")
endif()
