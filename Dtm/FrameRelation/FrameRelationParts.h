// The wiring of the frame relation's parts that live as long as the DTM
// object: each is handed, once, the other parts it uses. The DTM object's
// constructor (its composition root) calls it before anything else uses the
// parts; whatever exists only while a frame relation lives (the
// device-specific object, the message decoupler, the channel dictionary) is
// handed later, by the relation (CDTMBaseImpl), as a state inside each part.
//
// Who uses whom (none owns another; all live as long as the DTM object):
//   signals      the status, the function list, the UI manager
//   status       the persistence manager, the UI manager (and the signals,
//                given at its construction)
//   container    the status, the channels by name (the DTM object's channels part)
//   UI manager   the container services, the signals
//   persistence  the status, the signals, the container services, the device type
//   function list  the status, the signals, the UI manager
//   parameter document  what it reads at every refresh (the DTM object's
//                parameter part; null: a document without reader)
//   online-state observer  the state machine's tracker, the container
//                services, the status, the UI manager
//
// Lives on: the thread that constructs the DTM object, before any other
// thread of the DTM object starts. Never throws.
#pragma once

class CDtmDocuments;
class CFrameContainer;
class COnlineStateObserver;
class IChannelLookup;
class IDTMParameterDocumentProvider;
class CFrameSignals;
class CFrameStatus;
class CPersistenceManager;
class CUIManager;

void WireFrameRelationParts(CFrameStatus& status, CFrameSignals& signals, CFrameContainer& container,
                            CUIManager& controls, CPersistenceManager& persistence, CDtmDocuments& documents,
                            COnlineStateObserver& onlineState, IChannelLookup& channels,
                            IDTMParameterDocumentProvider* parameters);
