# FDT documents: the device type, the documentation and DTM information
# documents, the FDT version extenders and the tag filters that reduce
# outgoing documents to FDT 1.2.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMInformationDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMInformationDocumentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMInformationDocumentImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceType.h
  ${CMAKE_CURRENT_LIST_DIR}/Documentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documentation.h
  ${CMAKE_CURRENT_LIST_DIR}/FdtVersionExtenderBase.h
  ${CMAKE_CURRENT_LIST_DIR}/FdtVersionExtender_1_2.h
  ${CMAKE_CURRENT_LIST_DIR}/FdtVersionExtender_1_2_1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FdtVersionExtender_1_2_1.h
  ${CMAKE_CURRENT_LIST_DIR}/IPersistence.h
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilterBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilterBase.h
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilterDummy.h
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilter_1_2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilter_1_2.h
  ${CMAKE_CURRENT_LIST_DIR}/XMLTagFilter_1_2_1.h
)
