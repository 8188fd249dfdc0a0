# User-interface controls of the DTM: the UI manager with its notification
# thread, and the container services through which the DTM asks the frame to
# open and close controls, lock its data set, reach other DTMs and show user
# messages.
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UIManager/ContainerServicesImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIManager/ContainerServicesImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/UIManager/UIManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIManager/UIManager.h
)
