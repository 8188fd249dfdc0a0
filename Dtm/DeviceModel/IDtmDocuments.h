// The DTM's own documents as the device model's print reads them: the
// function list (is a function available, its call, its control), the
// device type (the document's title) and the user information of the
// running session (which views a user sees).
//
// Each is looked up at its use and never kept: the DTM object ends its
// frame relation, which owns them, before it releases its device model.
// Once the relation has ended FunctionList and DeviceType throw
// CBaseException 528 "Class is not initialized" and UserInfo throws it too;
// the print's catch chains turn that into its failure answer.
//
// Lives on: the DTM worker (the print) and the frame's thread (a print
// request); the documents guard their own state.
#pragma once

class CDeviceType;
class CFunctionManager;
class CUserInfo;

class IDtmDocuments
{
public:
    virtual ~IDtmDocuments() = default;

    virtual CFunctionManager& FunctionList() = 0;
    virtual CDeviceType& DeviceType() = 0;
    virtual CUserInfo* UserInfo() = 0;
};
