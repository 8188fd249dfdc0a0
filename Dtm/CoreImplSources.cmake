# The DTM's business object: settings, hooks, items, the request worker with
# its device requests, edit sessions, method and user interaction and the
# shutdown of the communication; the contracts of the HART objects and the
# creation seam through which the DTM object obtains its device model.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImplDeviceRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImplEditSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImplInteraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImplParameterAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImplWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DeviceModelFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DeviceModelFactory.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/EditSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/EditSession.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/HeldDeviceValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/HeldDeviceValues.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/Request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/Request.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestQueue.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/SettingsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/SettingsFile.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TransferBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TransferBook.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/ICommunicationProvider.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/IHartAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/IOptimizable.h
)
# The client of the frame's communication channel: the communication provider
# with its event sink, pending requests and response mailbox; the HART access
# object with the FDT HART documents it writes and reads.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HART/CommunicationEventsProxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/CommunicationEventsProxy.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/CommunicationProvider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/CommunicationProvider.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/FdtCommunicationEventHandlers.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/PendingRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/PendingRequest.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/ResponseMailbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/ResponseMailbox.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/DataExchangeStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartAccessSynchron.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartAccessSynchron.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartXMLBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartXMLBuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartXMLExtractor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartXMLExtractor.h
)
