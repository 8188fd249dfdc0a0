// The device model's side of the data set and of the frame's parameter
// document, as the fuzz targets DataSetSection and ImportVariables (and the
// program that writes their seeds) use it: the transmitter's two memories
// built by its parameter initializer, the persistence service over them, and
// the HART export service with a set of exported parameters of every kind
// that the import reads (numbers, an enumeration, a bit enumeration, packed
// ASCII, ASCII and the date).
//
// Made once per process; Restore puts both memories back to their start
// bytes after an input changed them, so every input meets the same model.
//
// Lives on: the fuzzer's thread.
#pragma once

#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Services/HARTExportService.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Services/PersistenceService.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/IDTMNotification.h"
#include "support/InertAudit.h"
#include "support/InertNotification.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kr70fuzz
{

class DeviceModelSide
{
public:
    DeviceModelSide()
    {
        TransmitterParameterInitializer(&online, &services, nullptr).Initialize();
        TransmitterParameterInitializer(&offline, nullptr, nullptr).Initialize();
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        registry.SelectMemoryById(2);
        offline.BeginEdit();
        for (ULONG id : ExportedIds())
            exports.AddExportedParameter(id);
        onlineStart = Bytes(online.GetBuffer(false));
        offlineStart = Bytes(offline.GetBuffer(false));
    }

    static const std::vector<ULONG>& ExportedIds()
    {
        static const std::vector<ULONG> ids = {35, 34, 14, 21, 17, 15, 6, 12, 30, 96, 32};
        return ids;
    }

    static std::vector<BYTE> Bytes(CBinaryBuffer* buffer)
    {
        return std::vector<BYTE>(buffer->GetData(), buffer->GetData() + buffer->GetLength());
    }

    bool AtStart()
    {
        return Bytes(online.GetBuffer(false)) == onlineStart && Bytes(offline.GetBuffer(false)) == offlineStart &&
               Bytes(offline.GetBuffer(true)) == offlineStart;
    }

    void Restore()
    {
        online.GetBuffer(false)->Assign(static_cast<ULONG>(onlineStart.size()), onlineStart.data());
        offline.GetBuffer(false)->Assign(static_cast<ULONG>(offlineStart.size()), offlineStart.data());
        offline.GetBuffer(true)->Assign(static_cast<ULONG>(offlineStart.size()), offlineStart.data());
    }

    CCommonServices services;
    CVirtualMemory online{nullptr, &services, _bstr_t(u"OnlineParameters"), true};
    CVirtualMemory offline{nullptr, &services, _bstr_t(u"OfflineParameters"), false};
    CParameters registry;
    testsupport::InertNotification frame;
    testsupport::InertAudit audit;
    CPersistenceService persistence{&services, &registry, &frame};
    CHARTExportService exports{&services, &registry, &audit, &frame, nullptr, nullptr, nullptr};
    std::vector<BYTE> onlineStart;
    std::vector<BYTE> offlineStart;
};

// The input as the text of a document in UTF-8; false when it is not UTF-8
// (no text the frame could hand over).
inline bool TextOfInput(const std::uint8_t* data, std::size_t size, _bstr_t& text)
{
    try
    {
        text = _bstr_t(std::string(reinterpret_cast<const char*>(data), size).c_str());
        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace kr70fuzz
