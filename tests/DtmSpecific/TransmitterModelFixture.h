// The device-model side of the transmitter tests: the two parameter memories
// of a device model ("OnlineParameters" 2 with name registration,
// "OfflineParameters" 1 without), the DTM's English texts, and a logger that
// records every entry the initializers write.
#pragma once

#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Framework/Logger.h"
#include "Platform/ComDef.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace transmittertest
{

std::string Utf8(const _bstr_t& text);

struct LoggedEntry
{
    LONG level = 0;
    std::string source;
    std::string position;
    std::string message;
    std::string details;
};

// Installed as the process-wide logger while it lives.
class RecordingLogger : public CLogger
{
public:
    RecordingLogger();
    ~RecordingLogger() override;
    bool Log(const _bstr_t& text) override;
    bool Log(LONG level, const _bstr_t& source, const _bstr_t& position, const _bstr_t& message,
             const _bstr_t& details) override;
    bool Configure(const _bstr_t&) override { return true; }

    std::vector<LoggedEntry> Entries() const;
    // Entries at level 1 (errors).
    std::vector<LoggedEntry> Errors() const;

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedEntry> m_entries;
    CLogger* m_previous;
};

// Loads the DTM's language file in English.
void LoadEnglishTexts();

// The two memories of a device model, registered as the device model
// registers them, each with the device model's common services.
class TransmitterMemories : public ::testing::Test
{
protected:
    TransmitterMemories();
    void SetUp() override;

    // Runs the HART parameter initializer on the memory: the standard HART
    // parameters, then the dictionary with the evaluation of the relations.
    void Build(CVirtualMemory& memory, ICommonServices* services);
    void BuildBoth();

    RecordingLogger m_log;
    CCommonServices m_services;
    CVirtualMemory m_online;
    CVirtualMemory m_offline;
    CParameters m_registry;
};

} // namespace transmittertest
