// CCommunicationOptimizer: the set of parameter ids that reads already
// scheduled will bring, so that a group of parameters carried by one command
// (related parameters after a write, unit parameters before a read, the
// controls' queued reads) costs one read. Ids leave the set when their value
// arrives or their own read completes, and when a command that carries them
// goes to the wire (CommandAtTheWire): the device composes that reply from
// what it holds then, so a read asked from then on (the device may have
// changed since) is queued again and served by the next exchange; reads that
// are only queued are still merged. The earlier reply, once extracted, also
// takes the marks of a read queued again, so a read asked after that is
// queued once more: a spare read, never an answer older than its request.
// The set is emptied after every reported communication failure.
//
// Lives on: the DTM worker and method threads use it while they communicate;
// the DTM object's frame thread asks and marks it when it queues reads and
// clears it when reads are dropped. One lock guards the set.
//
// Failure behaviour: nothing leaves an operation; ReadCommandBringsNew
// answers false after a failure (a parameter without a read command).
#pragma once

#include "DeviceModel/Hart/Transaction.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Platform/Mutex.h"

#include <atomic>
#include <set>

class CCommandAssembler;
class CCommandIdentifier;
class CCommandSelector;
class INameLookup;
class IParameters;

class CCommunicationOptimizer : public ICommunicationOptimizer
{
public:
    // Not owned; they belong to the HART communication service. With the
    // parameters, a parameter that is never read (write only) brings nothing.
    // The name lookup the service hands over is not needed: the set is kept
    // by parameter id.
    CCommunicationOptimizer(CCommandSelector* selector, CCommandAssembler* assembler, INameLookup* /*nameLookup*/,
                            IParameters* parameters = nullptr)
        : m_pSelector(selector), m_pAssembler(assembler), m_pParameters(parameters) {}

    void Remove(ULONG parameterId) override;
    void Insert(ULONG parameterId) override;
    bool Contains(ULONG parameterId);
    // True when the parameter's first read command carries a parameter not in
    // the set (or an indexed one); every such new parameter joins the set.
    // False, and nothing joins, for a parameter that reads skip for its
    // handling: its read is not run, so nothing of its command is on its way.
    bool ReadCommandBringsNew(ULONG parameterId) override;
    void Clear() override;
    void RemoveReplyParametersOf(ULONG parameterId) override;
    // The command is sent now: the parameter values of its reply leave the
    // set (a read asked from now on is not answered by this reply).
    void CommandAtTheWire(const CCommandIdentifier& identifier);
    bool HoldValue(ULONG parameterId) override;
    void ReleaseValue(ULONG parameterId) override;
    bool IsValueHeld(ULONG parameterId) override;
    void SetDeviceValueSink(IDeviceValueSink* sink) override { m_sink = sink; }
    IDeviceValueSink* GetDeviceValueSink() override { return m_sink.load(); }

private:
    // Whether reads of the parameter run at all.
    bool IsRead(ULONG parameterId);
    // The parameter values among the items leave the set (null: none).
    void RemoveValuesOf(const TransactionItems* items);

    Threading::CMutex m_mutex;
    std::set<ULONG> m_covered KR70_GUARDED_BY(m_mutex);
    std::set<ULONG> m_held KR70_GUARDED_BY(m_mutex);
    CCommandSelector* m_pSelector;
    CCommandAssembler* m_pAssembler;
    IParameters* m_pParameters;
    std::atomic<IDeviceValueSink*> m_sink{nullptr};
};
