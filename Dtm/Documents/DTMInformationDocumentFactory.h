// Creation of the DTM information document for the DTM object and the
// business object.
//
// The document's own sources install the factory at start-up
// (InstallDTMInformationDocumentFactory, DTMInformationDocumentImpl.h), so
// that a library or test that never installs it gets no document. Without an
// installed factory the result is null, as when memory is exhausted.
#pragma once

class CDTMInformationDocumentImpl;

using DTMInformationDocumentFactory = CDTMInformationDocumentImpl* (*)();

// Installs the factory (nullptr removes it) and returns the previous one. Thread-safe.
DTMInformationDocumentFactory SetDTMInformationDocumentFactory(DTMInformationDocumentFactory factory);

// A new, empty document owned by the caller (deleted through its virtual
// destructor), or null.
CDTMInformationDocumentImpl* CreateDTMInformationDocument();
