// The byte work of HART command data: CCommandDataAssembler turns the request
// items of a transaction into request bytes taken from the registry's current
// memory; CCommandDataDisassembler writes the bytes of a reply into that
// memory through IVirtualMemory::SetValue (which stores and notifies).
//
// Byte order: the memory keeps numbers least significant byte first, HART
// sends them most significant byte first. Whole values of the reversed types
// (unsigned and signed 16, 24, 32 bits, float, double, codes 41-43; with the
// byte-order flag also 16-, 24- and 32-bit enumerations and bit
// enumerations) are reversed between the two; one-byte values, texts and the
// date travel in memory order.
//
// Masked items share a group of 1 to 4 bytes; the mask of the item that opens
// the group sets its width (the highest byte of the mask that has a bit set),
// and an item whose width is not greater than the previous item's joins the
// open group.
//
// A reply shorter than its items (also one without any data): an item whose
// bytes were not all received is not written (no value is made up for it);
// it loses its available mark, its clients are told (100) and one level-1
// entry "Reply too short" is logged. The items inside the received data are written as usual.
// The extraction tells its caller that the reply was short: the command's
// read failed (the HART communication service fails the exchange).
//
// Lives on: the thread that executes the command (DTM worker or method
// thread). Request assembly holds the registry's lock while it reads the
// values of one request;
// reply extraction takes it for each item, to resolve its parameter and to
// write the available mark together with the value it describes, since the
// frame's thread reads both under that lock to describe the parameter.
//
// Failure behaviour: nothing is caught. An unknown or non-primitive
// parameter fails with the memory's errors (request: std::runtime_error
// "Parameter is unknown" after the memory's log entry); a malformed reply
// text fails with the hexadecimal conversion errors; values written before a
// failure stay written.
#pragma once

#include "DeviceModel/Hart/Transaction.h"
#include "DeviceModel/Hart/WrittenValue.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <vector>

class CBinaryBuffer;
class IPrimitiveParameter;
class ICommunication;
class IDeviceModelLogger;
class IParameter;
class IParameters;
class IVirtualMemory;

class CCommandDataBase
{
public:
    CCommandDataBase(IParameters* parameters, bool byteOrder) : m_pParameters(parameters), m_byteOrder(byteOrder) {}
    virtual ~CCommandDataBase() = default;

    // Whether whole values of the type code are reversed between memory and wire.
    bool IsReversedType(ULONG typeCode) const;
    // The parameter that a kind-2 item reaches: from the item's parameter
    // through the index arrays (kind 5) and collections (kind 4) until a
    // primitive parameter or the end of the entries.
    static IParameter* ResolveIndexedParameter(ULONG parameterId, IVirtualMemory& memory,
                                               const std::vector<ItemIndexEntry>& entries);
    static ULONG GetIndexValue(IVirtualMemory& memory, const ItemIndexEntry& entry);

    // Width in bytes (1-4) and shift (zero bits below the lowest set bit) of a mask.
    static ULONG MaskWidth(ULONG mask);
    static ULONG MaskShift(ULONG mask);

protected:
    IVirtualMemory& CurrentMemory() const;

    IParameters* m_pParameters;
    bool m_byteOrder;
};

class CCommandDataAssembler : public CCommandDataBase
{
public:
    using CCommandDataBase::CCommandDataBase;

    // Appends the request bytes of the items to the buffer. With a written
    // value, the items of its parameter take its bytes instead of the
    // memory's (when their sizes agree).
    void Assemble(const TransactionItems& items, CBinaryBuffer& buffer, const WrittenValue* written = nullptr);
};

class CCommandDataDisassembler : public CCommandDataBase
{
public:
    // `service` (its optimizer forgets each written parameter) and `logger` may be null.
    CCommandDataDisassembler(IParameters* parameters, bool byteOrder, ICommunication* service,
                             IDeviceModelLogger* logger)
        : CCommandDataBase(parameters, byteOrder), m_pService(service), m_pLogger(logger) {}

    // Writes the reply bytes (hexadecimal text) into the parameters of the
    // items, except values held for their write. False for a short reply
    // (some item's bytes were not received).
    bool Extract(const TransactionItems& items, const _bstr_t& replyData);

    // Clears the parameter's available mark under the memory's lock, then
    // tells its clients (100). Also used when the device refused a command.
    static void MarkNotReceived(IVirtualMemory& memory, IPrimitiveParameter& parameter);

private:
    // Marks the parameter available and writes a value from the device, in
    // one hold of the memory's lock; a user's value waiting to be written
    // holds the parameter and is not overwritten (the mark is set, and the
    // memory's clients told of the value's arrival, all the same).
    void WriteFromDevice(IVirtualMemory& memory, IPrimitiveParameter& primitive, const BYTE* data);
    void ForgetPending(ULONG parameterId);

    ICommunication* m_pService;
    IDeviceModelLogger* m_pLogger;
};
