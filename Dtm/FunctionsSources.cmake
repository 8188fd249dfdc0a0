# The DTM's parameter document and its function list: the function manager,
# the function objects behind the list's entries and the FDT function calls.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Functions/DTMParameterDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/IBusInformationFragment.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/IDeviceSpecificDtm.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/DTMParameterDocumentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Functions/DTMParameterDocumentImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/DTMParameterDocumentProvider.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionActiveX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionActiveX.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionBase.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionManager.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionManagerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionManagerImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/FunctionUIManager.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/IFunction.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/IFunctionActiveXInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/Functions/IFunctionCommand.h
)
