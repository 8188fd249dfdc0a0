# Topology and channels: bus information, the channel object, child topology,
# linked DTMs with the DTM proxy and the device list.
target_sources(kr70_dtm PRIVATE
  BusInformation.cpp
  BusInformation.h
  BusInformationFactory.cpp
  BusInformationFactory.h
  Channel.cpp
  Channel.h
  ChildTopology.cpp
  ChildTopology.h
  DTMProxy.cpp
  DTMProxy.h
  DtmDevice.h
  DtmDeviceList.cpp
  DtmDeviceList.h
  IChannelCommunicationHandler.h
  IChannelDataSet.h
  IChannelHost.h
  IChannelParameterHandler.h
  LinkedDTM.h
  LinkedDTMImpl.cpp
  LinkedDTMImpl.h
  LinkedDTMList.h
  LinkedDTMListImpl.cpp
  LinkedDTMListImpl.h
  Profibus/MasterSlaveBusInfo.cpp
  Profibus/MasterSlaveBusInfo.h
)

# The stand-in of the framework's satellite library that carries the channel
# dictionary class: a COM library of its own, outside the DTM library, which
# registers the class through its DllRegisterServer. Hidden visibility: only
# the four COM exports are visible.
add_library(fluxBRIDGESatellite_01 MODULE
  ChannelDictionary.cpp
  ChannelDictionary.h
  ChannelDictionarySatellite.cpp
)
set_target_properties(fluxBRIDGESatellite_01 PROPERTIES
  PREFIX ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(fluxBRIDGESatellite_01 PRIVATE kr70_platform)
kr70_warnings(fluxBRIDGESatellite_01)
