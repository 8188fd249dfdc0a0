# The DTM object's own parts: the data set with its persistence manager and
# the DTM tag object, and the HART slave address that the DTM object owns.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Core/PersistenceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Core/PersistenceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/Core/StorageHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Core/StorageHeader.h
  ${CMAKE_CURRENT_LIST_DIR}/Core/StringObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Core/StringObject.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/SlaveAddressInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/SlaveAddressInfo.h
)

# The FDT interface adapter of the DTM object (CDTMBase), one source per area.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DTMBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DTMBase.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DTMBaseEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DTMBaseRelease.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DTMBaseSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmBaseServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmBaseServices.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmPersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmPersistence.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/FrameEventSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/FrameEventSink.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DeviceIdentification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DeviceIdentification.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmActiveXInformation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmActiveXInformation.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmChannels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmChannels.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmFunctionList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmFunctionList.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/DtmParameters.h
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/OutgoingDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Adapter/OutgoingDocuments.h
)
