// Shared pieces of the parameter-model tests: the DTM's English language
// texts, a logger that records what the device model writes, the small test
// dictionary (one parameter of every kind) and byte helpers.
#pragma once

#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/InitializerBases.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Platform/ComDef.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace paramtest
{

std::string Utf8(const _bstr_t& text);
// "04 28 20" for the bytes.
std::string Hex(const BYTE* bytes, ULONG count);
// The bytes of a buffer from the offset on.
std::string Hex(const CBinaryBuffer& buffer, ULONG offset, ULONG count);
// The translated text of the key (the DTM's English table is loaded).
std::string Text(const char16_t* key);

struct LoggedEntry
{
    LONG level = 0;
    std::string source;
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
    // Entries whose message is this text.
    std::vector<LoggedEntry> WithMessage(const std::string& message) const;

private:
    mutable std::mutex m_mutex;
    std::vector<LoggedEntry> m_entries;
    CLogger* m_previous;
};

// Loads the DTM's language file in English once per test.
class ParameterTest : public ::testing::Test
{
protected:
    void SetUp() override;

    RecordingLogger m_log;
    CCommonServices m_services;
};

// A parameter dictionary of a dozen parameters, one of every kind, as the
// transmitter description's dictionary builds its own.
//   id 1  UInt8 (10)        id 2  Int16 (19)       id 3  UInt24 (12)     id 4  Int24 (20)
//   id 5  UInt32 (13)       id 6  Float (50)       id 7  Double (51)     id 8  Enum8 (60)
//   id 9  BitEnum16 (71)    id 10 PackedAscii 8    id 11 Ascii 4         id 12 BitString 16
//   id 13 Date              id 14 collection of 1 and 2,  id 15 index array of 14
class TestDictionary : public CParameterInitializerBase
{
public:
    using CParameterInitializerBase::CParameterInitializerBase;
    void Initialize() override;
};

} // namespace paramtest
