# The DTM object's own parts: the data set with its persistence manager and
# the DTM tag object, and the HART slave address that the DTM object owns.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PersistenceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PersistenceManager.h
  ${CMAKE_CURRENT_LIST_DIR}/StorageHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StorageHeader.h
  ${CMAKE_CURRENT_LIST_DIR}/StringObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringObject.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/SlaveAddressInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/SlaveAddressInfo.h
)

# The FDT interface adapter of the DTM object (CDTMBase), one source per area.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBase.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseContracts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBasePersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseRelease.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMBaseSetup.cpp
)
