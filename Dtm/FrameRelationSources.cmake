# Frame relation: the DTM base object with its frame interfaces, status
# values, frame signals, container services and child topology.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseImplTopology.cpp
)
