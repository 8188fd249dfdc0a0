// The DTM's own documents as the device model's print reads them: the
// function list (is a function available, its call, its control), the
// device type (the document's title) and the rights of the running
// session's user (IUserRights: which views a user sees).
//
// Each is looked up at its use and never kept. Without the DTM's frame
// relation (before the DTM object's Initialize, after its Terminate)
// FunctionList, DeviceType and UserInfo throw CBaseException 528 "Class is
// not initialized"; the print's catch chains turn that into its failure
// answer. The DTM object's documents part implements it.
//
// Lives on: the DTM worker (the print) and the frame's thread (a print
// request); the documents guard their own state.
#pragma once

class CDeviceType;
class CFunctionManager;
class IUserRights;

class IDtmDocuments
{
public:
    virtual ~IDtmDocuments() = default;

    virtual CFunctionManager& FunctionList() = 0;
    virtual CDeviceType& DeviceType() = 0;
    virtual IUserRights* UserInfo() = 0;
};
