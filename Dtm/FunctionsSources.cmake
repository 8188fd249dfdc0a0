# The DTM's parameter document and its function list: the function manager,
# the function objects behind the list's entries and the FDT function calls.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DTMParameterDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMParameterDocumentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DTMParameterDocumentImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/DTMParameterDocumentProvider.h
  ${CMAKE_CURRENT_LIST_DIR}/FunctionActiveX.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionActiveX.h
  ${CMAKE_CURRENT_LIST_DIR}/FunctionBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionBase.h
  ${CMAKE_CURRENT_LIST_DIR}/FunctionManager.h
  ${CMAKE_CURRENT_LIST_DIR}/FunctionManagerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionManagerImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/FunctionUIManager.h
  ${CMAKE_CURRENT_LIST_DIR}/IFunction.h
  ${CMAKE_CURRENT_LIST_DIR}/IFunctionActiveXInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/IFunctionCommand.h
)
