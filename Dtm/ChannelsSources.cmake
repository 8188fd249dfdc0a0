# Topology and channels: bus information, the channel object, child topology,
# linked DTMs with the DTM proxy and the device list.
target_sources(kr70_dtm PRIVATE
  Channels/BusInformation.cpp
  Channels/BusInformation.h
  Channels/BusInformationFactory.cpp
  Channels/BusInformationFactory.h
  Channels/Channel.cpp
  Channels/Channel.h
  Channels/ChannelDocumentCache.cpp
  Channels/ChannelDocumentCache.h
  Channels/ChannelsOnFirstUse.cpp
  Channels/ChannelsOnFirstUse.h
  Channels/ChildTopology.cpp
  Channels/ChildTopology.h
  Channels/DTMProxy.cpp
  Channels/DTMProxy.h
  Channels/DtmDevice.h
  Channels/DtmDeviceList.cpp
  Channels/DtmDeviceList.h
  Channels/IChannelCommunicationHandler.h
  Channels/IChannelDataSet.h
  Channels/IChannelAdministration.h
  Channels/IChannelHost.h
  Channels/ISharedChannelDocument.h
  Channels/IChannelParameterHandler.h
  Channels/LinkedDTM.h
  Channels/LinkedDTMImpl.cpp
  Channels/LinkedDTMImpl.h
  Channels/LinkedDTMList.h
  Channels/LinkedDTMListImpl.cpp
  Channels/LinkedDTMListImpl.h
  Channels/SharedChannelTexts.cpp
  Channels/SharedChannelTexts.h
  Channels/MasterSlaveBusInfo.cpp
  Channels/MasterSlaveBusInfo.h
)

# The stand-in of the framework's satellite library that carries the channel
# dictionary class: a COM library of its own, outside the DTM library, which
# registers the class through its DllRegisterServer. Hidden visibility: only
# the four COM exports are visible.
add_library(fluxBRIDGESatellite_01 MODULE
  Channels/ChannelDictionary.cpp
  Channels/ChannelDictionary.h
  Channels/ChannelDictionarySatellite.cpp
)
set_target_properties(fluxBRIDGESatellite_01 PROPERTIES
  PREFIX ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(fluxBRIDGESatellite_01 PRIVATE kr70_platform)
kr70_warnings(fluxBRIDGESatellite_01)
