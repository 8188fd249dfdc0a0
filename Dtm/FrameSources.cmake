# Frame relation: the state machine and its tracker, the contracts through
# which the DTM reaches its frame relation, the online-state observer, the
# user dialog and the user information.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMOutgoingCondition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMOutgoingCondition.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMState.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMStateMachine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMStateMachine.h
  ${CMAKE_CURRENT_LIST_DIR}/IContainerServices.h
  ${CMAKE_CURRENT_LIST_DIR}/IControlNotification.h
  ${CMAKE_CURRENT_LIST_DIR}/IDTMBaseCallback.h
  ${CMAKE_CURRENT_LIST_DIR}/IDTMStatus.h
  ${CMAKE_CURRENT_LIST_DIR}/IFdtInterfaceAccess.h
  ${CMAKE_CURRENT_LIST_DIR}/IStateObserver.h
  ${CMAKE_CURRENT_LIST_DIR}/OnlineStateObserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OnlineStateObserver.h
  ${CMAKE_CURRENT_LIST_DIR}/StateTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StateTracker.h
  ${CMAKE_CURRENT_LIST_DIR}/UserDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/UserInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserInfo.h
)
