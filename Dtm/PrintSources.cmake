# The print of the DTM's functions: each function's documentation document
# and the print request to the frame (the device model hands it out as its
# documentation service).
target_sources(kr70_dtm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Print/DocumentationService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Print/DocumentationService.h
)
