// Creation of the DTM information document for the framework's users.
//
// The document class belongs to the FDT documents library, which sits above
// the framework; it installs its factory at start-up so that the framework
// never depends on it. Without an installed factory the result is null, as
// when memory is exhausted.
#pragma once

class CDTMInformationDocumentImpl;

using DTMInformationDocumentFactory = CDTMInformationDocumentImpl* (*)();

// Installs the factory (nullptr removes it) and returns the previous one. Thread-safe.
DTMInformationDocumentFactory SetDTMInformationDocumentFactory(DTMInformationDocumentFactory factory);

// A new, empty document owned by the caller (deleted through its virtual
// destructor), or null.
CDTMInformationDocumentImpl* CreateDTMInformationDocument();
