# Frame relation: the DTM base object, its frame interfaces, status values
# and frame signals (and, beside them, its container services and child
# topology).
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplStatus.cpp
)
# Written beside the frame relation; listed once they exist.
foreach(part DTMBaseImplContainer DTMBaseImplTopology)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${part}.cpp)
    target_sources(kr70_dtm PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${part}.cpp)
  endif()
endforeach()
