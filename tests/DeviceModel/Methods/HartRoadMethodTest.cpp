// The HART built-ins of a method over the real HART communication service,
// the frame's HART channel and the simulated transmitter: what a body's send
// and send_command see of the device's response codes and status bits.
#include "../Hart/HartTestFixture.h"

#include "DeviceModel/Methods/BuiltInExceptions.h"
#include "DeviceModel/Methods/HARTMethodBase.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"

#include <gtest/gtest.h>

#include <functional>

using hartsim::FaultKind;

namespace
{

// Runs one HART built-in inside a method body and records what that body gets back. The body is a
// function handed to BodyMethod; Run wraps the chosen built-in in it, executes the method on the
// fixture's worker and returns the status bytes or the abort code as a Seen. A test injects its
// fault before it calls Run, because the fault has to be in place when the built-in sends its
// command.
class BodyMethod : public CHARTMethodBase
{
public:
    BodyMethod(CHARTMethodEnvironment* environment, std::function<void(BodyMethod&)> body)
        : CHARTMethodBase(environment, 20100, _bstr_t(u"action"), _bstr_t(u""), _bstr_t(u""), false),
          m_body(std::move(body))
    {
    }
    _bstr_t DoExecute(IMethod*) override
    {
        m_body(*this);
        return _bstr_t(u"");
    }

private:
    std::function<void(BodyMethod&)> m_body;
};

enum class Variant
{
    SendWithStatus,
    SendWithoutStatus,
    SendCommand,
};

struct Seen
{
    LONG abortCode = 0;
    // 0xEE marks a byte that nothing has written, so a row that expects 0xEE says the built-in
    // aborted before it stored a response code.
    CHARTBuiltInLibrary::StatusBytes status{0xEE, 0xEE, 0xEE};
};

class MethodHartRoadTest : public harttest::HartFixture
{
protected:
    Seen Run(Variant variant)
    {
        CHARTMethodEnvironment environment(nullptr, &memories.registry, service.get(), &memories.common, nullptr);
        Seen seen;
        BodyMethod method(&environment, [&](BodyMethod& m) {
            try
            {
                CHARTBuiltInLibrary& library = *m.GetHARTBuiltInLibrary();
                if (variant == Variant::SendWithStatus)
                    library.send(CCommandIdentifier(1, 0), &seen.status);
                else if (variant == Variant::SendWithoutStatus)
                    library.send(CCommandIdentifier(1, 0), nullptr);
                else
                    library.send_command(CCommandIdentifier(1, 0));
            }
            catch (const CBuiltInAbortException& abort)
            {
                // Caught inside the body, so the run itself ends normally and the code survives in
                // seen; 0 means that no abort came.
                seen.abortCode = abort.GetStatusCode();
            }
        });
        EXPECT_EQ(0, OnWorker([&] { method.Execute(_bstr_t(u""), nullptr); }).code);
        return seen;
    }
};

} // namespace

TEST_F(MethodHartRoadTest, ResponseCodesAndDeviceStatusReachTheBodyOrAbortAsTheDefaultMasksSay)
{
    struct Row
    {
        const char* name;
        FaultKind kind;
        std::uint32_t value;
        LONG abortCode;
        BYTE code;
    };
    // Codes 16 and 64 and status 0x80 abort with 5, while code 8 and status 0x01 come back to the
    // body. In the last row the response code is 0, since only the device status is set.
    const Row rows[] = {
        {"warning code 8", FaultKind::ResponseCode, 8, 0, 8},
        {"error code 16", FaultKind::ResponseCode, 16, 5, 0xEE},
        {"error code 64", FaultKind::ResponseCode, 64, 5, 0xEE},
        {"malfunction 0x80", FaultKind::DeviceStatus, 0x80, 5, 0xEE},
        {"primary variable out of limits 0x01", FaultKind::DeviceStatus, 0x01, 0, 0},
    };
    EXPECT_EQ(0, Run(Variant::SendWithStatus).abortCode) << "a plain reply";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Inject(row.kind, 1, 1, row.value);
        const Seen seen = Run(Variant::SendWithStatus);
        EXPECT_EQ(row.abortCode, seen.abortCode);
        EXPECT_EQ(row.code, seen.status[0]);
        // A status that did not abort shows up in the third byte; the mask lets other bits of that
        // byte be set as well.
        if (row.kind == FaultKind::DeviceStatus && row.abortCode == 0)
        {
            EXPECT_EQ(row.value, seen.status[2] & row.value);
        }
    }
}

TEST_F(MethodHartRoadTest, MoreStatusIsReadWithCommand48BySendWithStatusBytesAndBySendCommand)
{
    struct Row
    {
        Variant variant;
        size_t builtInReads;
    };
    const Row rows[] = {{Variant::SendWithoutStatus, 0}, {Variant::SendWithStatus, 1}, {Variant::SendCommand, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.variant));
        // Cleared for each row, so that Sent(48) counts this row's commands alone.
        device->ClearHistory();
        Inject(FaultKind::DeviceStatus, 1, 1, 0x10);
        EXPECT_EQ(0, Run(row.variant).abortCode);
        // The HART service reads command 48 once on its own; the built-in adds its read.
        EXPECT_EQ(1 + row.builtInReads, Sent(48));
    }
}
