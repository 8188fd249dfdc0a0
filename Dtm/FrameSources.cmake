# Frame relation: the state machine and its tracker, the contracts through
# which the DTM reaches its frame relation, the online-state observer
# and the user dialog.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Frame/DTMOutgoingCondition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame/DTMOutgoingCondition.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/DTMState.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/DTMStateMachine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame/DTMStateMachine.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IContainerServices.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IControlNotification.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IDataSetLock.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IDTMStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IFdtInterfaceAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IFrameRelationState.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/ILogSource.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/IStateObserver.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/OnlineStateObserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame/OnlineStateObserver.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/StateTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame/StateTracker.h
  ${CMAKE_CURRENT_LIST_DIR}/Frame/UserDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Frame/UserDialog.h
)
