// The field engineer's part of the test frame's summary: what the run found
// on the device and did with it, gathered while the run goes and said at its
// end in a few lines: the device's identity as the wire gave it, the values
// uploaded, each change as before -> after, what the reloaded data set
// holds, and the device status the replies carried (each status not zero in
// words). Its last line names the system tag, the damping value before ->
// after and the reloaded value.
//
// The call trace (--calls) explains a reply's status in words where it is
// not zero and differs from the previous reply's (Reply), not on every line.
//
// Lives on: the frame thread (the channel's event lines and every step of
// the run reach it there); no lock.
#pragma once

#include "Console.h"

#include <string>
#include <vector>

namespace testframe
{

class CFieldReport
{
public:
    // The channel's connect line ("command 0 at polling address P:
    // manufacturer 0xMM, device type 0xTT, device id 0xDDDDDD; connected
    // as ..."): the device's identity as the wire gave it. Other lines are
    // ignored.
    void ConnectLine(const std::string& line);
    // The upload found the expected device (the DTM's identity check): its
    // maker and model ("Tarvonix KR70") and revision ("revision 1").
    void IdentityChecked(const std::string& model, const std::string& revision)
    {
        m_model = model;
        m_revision = revision;
    }
    void Uploaded(const std::string& what, const std::string& value);
    // A value changed by the run: before and after as the DTM shows them,
    // and how the change went (applied, downloaded, what the device holds).
    void Changed(const std::string& what, const std::string& before, const std::string& after,
                 const std::string& how);
    // A value DTM object 2 holds after loading the saved data set, and the
    // comparison with DTM object 1 once it was made.
    void Reloaded(const std::string& what, const std::string& value);
    void Compared(const std::string& text) { m_compared = text; }
    // A reply of the device with its field-device status; true when the
    // trace should give the status in words (not zero, and not the previous
    // reply's status).
    bool Reply(int command, unsigned status);

    // The summary's lines of the device: identity, uploaded values, changes,
    // device status.
    void WriteDevice(CConsole& console) const;
    // The summary's line of the reloaded data set.
    void WriteReloaded(CConsole& console) const;
    // The summary's last line but the result: the tag, the damping value
    // before -> after and the reloaded value (or how far the run got).
    void WriteEnd(CConsole& console, const std::string& systemTag) const;

    // The words of a device status for the summary ("0x40 (configuration
    // changed)"; 0 as "0 (no status bit set)").
    static std::string StatusText(unsigned status);

private:
    struct Value
    {
        std::string what;
        std::string value;
    };
    struct Change
    {
        std::string what, before, after, how;
    };
    struct Status
    {
        unsigned status;
        int firstCommand;
        int replies;
    };
    void WriteStatus(CConsole& console) const;
    const Value* Find(const std::vector<Value>& values, const std::string& what) const;

    std::string m_wireIdentity; // "manufacturer 188, device type 125, device id 0x00A7C1, polling address 0"
    std::string m_model;        // the DTM's identity check, once the upload passed it
    std::string m_revision;
    std::vector<Value> m_uploaded;
    std::vector<Change> m_changes;
    std::vector<Value> m_reloaded;
    std::string m_compared;
    std::vector<Status> m_statuses; // in the order of their first reply
    int m_lastStatus = -1;          // the previous reply's status (-1: none yet)
};

} // namespace testframe
