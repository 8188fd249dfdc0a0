# The DTM's business object: the hooks, the items, and the parts it owns:
# the settings, the tag and slave address, the DTM's own functions,
# the request worker with the requests that each carry out their own work,
# the online writes and actions, the transfers, the controls' parameter
# access with the edit sessions, method and user interaction, documentation
# and the release of the communication; the contracts of the HART objects and the
# creation seam through which the DTM object obtains its device model.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ActionRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ApplyRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/CommunicationRelease.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/CommunicationRelease.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ConnectionRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/CoreParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/CoreParts.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DeviceCheckRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DeviceModelFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DeviceModelFactory.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DTMCoreImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ExportDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmDocumentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmDocumentation.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmFunctions.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmInformation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmInformation.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/DtmSettings.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/EditActionRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/EditSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/EditSession.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/HeldDeviceValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/HeldDeviceValues.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/IChangeAudit.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/IDeviceIdentity.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/IOnlineValues.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/MethodInteraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/MethodInteraction.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/MethodRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ModelService.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineActions.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineMemory.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineWrites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/OnlineWrites.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ParameterAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ParameterAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ParameterAccessEditSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/PrintRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/ReadRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/Request.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestContext.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestQueue.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestRunner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/RequestRunner.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/SettingsFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/SettingsFile.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TagAndAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TagAndAddress.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TransferBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TransferBook.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/TransferRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/Transfers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/Transfers.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/UserInteraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/UserInteraction.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/WorkerCommunication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/WorkerCommunication.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreImpl/WriteRequest.cpp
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
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartReplyReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HART/HartReplyReader.h
)
# The HART access reads the frame's answers with libxml2's events
# (HartReplyReader.cpp).
target_link_libraries(kr70_dtm PRIVATE PkgConfig::LIBXML2)
