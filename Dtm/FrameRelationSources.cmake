# Frame relation: the DTM base object with its frame interfaces, status
# values, frame signals, container services and child topology.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/DTMBaseImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/DTMBaseImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/DtmDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/DtmDocuments.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameContainer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameContainer.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameInterfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameInterfaces.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameRelationParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameRelationParts.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameSignals.h
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRelation/FrameStatus.h
)
