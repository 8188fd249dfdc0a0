// The wiring of the frame relation's whole-life parts.
#include "Dtm/FrameRelation/FrameRelationParts.h"

#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/FrameRelation/DtmDocuments.h"
#include "Dtm/FrameRelation/FrameContainer.h"
#include "Dtm/FrameRelation/FrameSignals.h"
#include "Dtm/FrameRelation/FrameStatus.h"
#include "Dtm/UIManager/UIManager.h"

// Hands each long-lived part of the frame relation the other parts it uses. The parts refer to
// each other in circles, such as signals to status and container to controls and back, so they are
// constructed first and connected here afterwards.
void WireFrameRelationParts(CFrameStatus& status, CFrameSignals& signals, CFrameContainer& container,
                            CUIManager& controls, CPersistenceManager& persistence, CDtmDocuments& documents,
                            COnlineStateObserver& onlineState, IChannelLookup& channels,
                            IDTMParameterDocumentProvider* parameters)
{
    signals.Wire(status, documents.Functions(), controls);
    status.Wire(persistence, controls);
    container.Wire(status, channels);
    controls.Wire(container, signals);
    persistence.Wire(status, signals, container, documents.Type());
    documents.Functions().Wire(&status, &signals, &controls);
    // Passed as a pointer, unlike the other parts, because null is allowed here.
    documents.WireParameters(parameters);
    // The tracker is reached through the status's state machine, so the status must already be
    // fully constructed.
    onlineState.Wire(*status.StateMachine().GetStateTracker(), container, status, controls);
}
