# FDT documents: the device type, the documentation and DTM information
# documents, the FDT version extenders and the tag filters that reduce
# outgoing documents to FDT 1.2.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DTMInformationDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DTMInformationDocumentFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DTMInformationDocumentFactory.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DTMInformationDocumentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DTMInformationDocumentImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DeviceType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/DeviceType.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/Documentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/IDataSetDevice.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/Documentation.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/FdtVersionExtenderBase.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/FdtVersionExtender_1_2.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/FdtVersionExtender_1_2_1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/FdtVersionExtender_1_2_1.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/IPersistence.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilterBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilterBase.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilterDummy.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilter_1_2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilter_1_2.h
  ${CMAKE_CURRENT_LIST_DIR}/Documents/XMLTagFilter_1_2_1.h
)
