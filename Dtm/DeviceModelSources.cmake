# The contracts with the device model: the user's information that the
# device model's UI and the print read (the other contracts are headers only).
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeviceModel/IUserRights.h
  ${CMAKE_CURRENT_LIST_DIR}/DeviceModel/UserInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceModel/UserInfo.h
)
