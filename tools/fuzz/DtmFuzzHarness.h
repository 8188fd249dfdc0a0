// The entry points through which arbitrary input reaches the DTM object:
// shared by the libFuzzer targets beside this file and by the regression
// tests that replay what the fuzzers found (tests/Dtm/Fuzz).
//
// Each entry point feeds one input to a DTM object (the business object
// CDTMCoreImpl as the DTM library's COM class holds it, with the library's
// own device-model factory, on the fake frame's thread) that is in the state
// where the call is accepted, and then checks what must hold whatever the
// input was: the answer is one the interface documents, the state moved
// only as the call allows, the data-set lock went back, and the DTM can
// still do its next job. A violated check is a finding: it is written to
// stderr and the process aborts, so that the fuzzer keeps the input.
//
// The DTM objects are reused between inputs while the input left them as it
// found them, and replaced (or put back) when it did not, so that every
// input meets the same starting state and a finding replays from its input
// alone.
//
// The process environment is set up on the first call (in the fuzz
// targets, by WarmUp's empty input before libFuzzer's first): a temporary
// application-data folder and registry (with the satellite library's
// channel dictionary registered), the DTM information document factory, the
// device-model factory of the DTM library, and the process logger
// configured first, into /dev/null at level 1 (errors), so that nothing
// grows from input to input. KR70_FUZZ_LOG=<file> sends a full trace there
// instead, for replaying one input. KR70_FUZZ_RECORD=<folder> keeps every
// input of the process in its order (<folder>/inputs-<process id>: each a
// 4-byte little-endian length, then its bytes), for a finding that its input
// alone does not replay: the inputs before it, replayed in their order, find
// what the harness did not put back.
//
// Lives on: the caller's thread (any thread that is not an apartment); the
// DTM objects live on the fake frame's thread and every call is made there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kr70fuzz
{

// What the DTM answered; the regression tests compare it with what they expect.
enum class Outcome
{
    Accepted, // S_OK for a load, VARIANT_TRUE for the others
    Refused,  // E_FAIL for a load, VARIANT_FALSE for the others
};

// IPersistStreamInit::Load of the bytes as the stream's whole content, into
// a new DTM object (state Up). Checks: S_OK or E_FAIL; after S_OK the state
// is ExistingCreated, the DTM reaches Running with the frame's Environment2
// and Configured with Config, saves a data set of the size GetSizeMax
// announced, and that data set loads into a new DTM object; after E_FAIL
// the state is still Up, and a DTM that the failed load had already set up
// (its device type adopted) still loads a sound data set.
Outcome LoadDataSet(const std::uint8_t* data, std::size_t size);

// IDtmParameter::SetParameters("FDT", text) on a configured DTM (persistence
// InitNew, Environment2 with the FDT 1.2.1 schema folder, InitNew with the
// KR70 device type, Config as a maintenance user). Checks: S_OK; the state
// is still Configured; the data-set lock is given back; after refusal the
// DTM's parameter document (GetParameters) is what it was before; after
// acceptance the DTM still answers GetParameters and takes back its own
// parameter document (which also restores what the input changed).
Outcome SetParameters(const std::uint8_t* data, std::size_t size);

// IDtm::Config(text) on a DTM in state Running. Checks: S_OK; the state is
// Configured after acceptance and still Running after refusal; a refused DTM
// still takes a sound user information, a configured one answers
// GetParameters.
Outcome Config(const std::uint8_t* data, std::size_t size);

// Structured inputs: a list of calls. Records are separated by the byte
// 0x1E, a record's fields by 0x1F; a record's first byte names the call
// (spaces after it are skipped), its fields are texts (decoded as UTF-8 as
// below) or decimal numbers (a leading '-'; anything else counts 0, larger
// ones saturate). At most 48 calls; unknown calls are skipped. Each call's
// answer must be one the interface documents (S_OK, or E_FAIL after a
// logged failure, as each call says; flags TRUE or FALSE); the outcome is
// Accepted when any call was accepted.

// What a control hands the DTM (IParameterAccess, IMethodInteraction), on a
// configured DTM without communication, calls:
//   v kind id value      _SetParameterValue (the value typed)
//   e kind action text   _ManageEditSession (the action and its argument or page)
//   c kind list          _GetControlsViewData (the list of controls)
//   r response           _SetMethodResponse (a method page's answer)
//   m kind method        _StartMethod, by the control of that kind
//   x method             _CancelMethod
//   w                    the DTM's worker catches up
//   l kind [progId]      _GetLayoutDescription (the ProgID of the kind's control when empty)
//   g kind view [progId] _GetViewData
//   y kind view [progId] _GetViewLayoutDescription
//   d kind parameter     _GetParameterDescription
//   q kind owner parameter priority   _QueueParameterRead
//   Q owner anyOwner / W owner anyOwner   _CancelQueuedReads / _CancelQueuedWrites
//   t key                _GetText
//   i name               _GetItem
//   s name type value    _SetItem: a VARIANT of the type the number chooses
//                        (value types, null or live interfaces, references
//                        to values), its value from the text
//   k progId invokeId lock nullControl   _RegisterActiveXControl (a control
//                        that takes every notification, or none when the
//                        last number is odd)
//   u invokeId unlock    _UnregisterActiveXControl
//   z invokeId           _CloseRequest
//   K / N                _LockDataSet / _UnlockDataSet
//   M type title text    _ShowMessage
//   a type title text buttons default   _AskUser
//   F how text           the frame's answer to its user dialog from here on:
//                        how 0 the text, 1 no, 2 a failure
//   o kind owner parameter value   _QueueParameterWrite (not offered: E_NOTIMPL)
//   V / G                _GetVersionInfo / _GetDTMInfo (the DTM's status
//                        document, as a control reads it)
// At the end the control closes: a running method is cancelled, the worker
// drained, the typed values discarded. Checks besides the answers: a page's
// answer is not taken while no method runs or waits (before any method was
// started or edit action accepted in the session); the
// state is still Configured and the data-set lock given back; without an
// accepted Apply the data set (GetParameters) is what it was; after one the
// DTM takes back its own parameters. The controls registered are
// unregistered, the locks taken given back, the items and the frame's
// answers put back, and the close requests (each asks the frame from a thread
// of its own) have ended: nothing of the input reaches the frame after it,
// which the next session and wire input check as they start.
Outcome ControlSession(const std::uint8_t* data, std::size_t size);

// The control objects of both control libraries (KR70OnlineUI.UICtrl and
// KR70OfflineUI.UICtrl, each library loaded and registered as a frame finds
// it) as a frame hosts them in its window, on a configured DTM without
// communication; each control is handed, as its DTM, the DTM's services
// (IDTMBaseServices, IParameterAccess, IMethodInteraction,
// IUserInteraction, forwarded to the DTM) with the status document the
// input gives. Calls ("slot" picks an open control, modulo their number):
//   o kind order function   a control opened as a frame opens it
//                      (CoCreateInstance, CreateControlWindow in the frame's
//                      window and IDtmActiveXControl::Init with the function
//                      call of that function id): kind even the online
//                      control, odd the offline one; order odd: Init before
//                      the window; at most 4 open at once
//   i slot dtm invokeId call   IDtmActiveXControl::Init again, with any
//                      invoke id and function call text and, dtm modulo 3,
//                      0 the DTM, 1 none, 2 an object that offers no services
//   n slot id type value number   IUpdateUI::OnUpdateUI with any id and a
//                      VARIANT of the type the number chooses (as _SetItem's
//                      in ControlSession), its value from the text and number
//   s text             the DTM's status document (_GetDTMInfo) from here
//                      on, as the controls read it when their user
//                      interface is made (empty: the DTM's own); a status
//                      document given as a notification is `n` with id 1
//   w slot parent left top right bottom norect   CreateControlWindow
//                      again: parent modulo 3, 0 the frame's window, 1 none,
//                      2 a handle that names no window; norect odd: no rectangle
//   p slot             IDtmActiveXControl::PrepareToRelease; when the
//                      control agrees, the frame destroys its window and
//                      lets it go
//   m                  the frame's thread serves its messages
// The frame's thread serves its messages after every call. At the end the
// frame closes every control still open (PrepareToRelease, its window
// destroyed, the control let go, also when it refused). Checks: the
// controls' answers are S_OK (OnUpdateUI: S_OK or E_FAIL;
// CreateControlWindow: S_OK with a window, or E_INVALIDARG, E_POINTER,
// E_UNEXPECTED without one), their flags TRUE or FALSE; once every control
// is let go, none is still registered with the DTM, none of their windows is
// left, the DTM is Configured with its data-set lock given back and its data
// set as it was. Accepted when a control's Init, OnUpdateUI,
// CreateControlWindow or PrepareToRelease was.
Outcome ControlObjects(const std::uint8_t* data, std::size_t size);

// Function calls from the frame on a configured DTM, calls:
//   i invokeId call    IDtm::InvokeFunctionRequest
//   g call / p call    IDtmActiveXInformation::GetActiveXGuid / GetActiveXProgId
//   d call             IDtmDocumentation::GetDocumentation (waits for the worker's print)
//   f phase            IDtm::GetFunctions(operationPhase)
//   n call             IParameterAccess::_GetFunctionId
// Checks besides the answers: the worker drains, the state is still
// Configured, the data-set lock given back.
Outcome FrameFunctions(const std::uint8_t* data, std::size_t size);

// The frame's other documents, each in the state where the frame hands it:
//   v version          IDtm2::Environment2 after persistence InitNew
//   E tag              IDtm::Environment (the system tag) after persistence InitNew
//   t deviceType       IDtm::InitNew after Environment2
//   u invokeId params  IDtmOnlineParameter::UploadRequest on a configured DTM
//   d invokeId params  DownloadRequest
//   x invokeId         CancelAction
//   s selection        IDtmParameter::GetParameters on a configured DTM
//   h protocol reserved   IFdtChannel::GetChannelParameters of the DTM's channel object
//   c protocol params     IFdtChannel::SetChannelParameters
//   a protocol name       IChannelConfiguration::AddSupportedProtocol (then its protocol list)
//   L label            IDtm2::SetSystemGuiLabel on the configured DTM
//   g language         IDtm::SetLanguage(the number)
//   p flag             IDtm::PrivateDialogEnabled(the number as the flag)
//   I deviceType protocol   IDtmInformation2::GetDeviceIdentificationInformation
//   S selection params IDtmParameter::SetParameters with any selection
//   o tag / O tag params / j tag info / J tag info   IFdtEvents::OnChildParameterChanged,
//                      OnParameterChanged, OnLockDataSet, OnUnlockDataSet
//   Y path             the frame's schema path from here on (GetXMLSchemaPath)
//   F how text         the frame's answer to its user dialog from here on
//                      (how 0 the text, 1 no, 2 a failure)
//   k                  IDtm::PrepareToRelease on the configured DTM; once
//                      accepted (state Zombie) the frame's loop serves the
//                      release (OnPreparedToRelease within 30 s) and the frame
//                      lets the DTM go; a later call gets a new one
//   e                  IDtm::PrepareToDelete on the configured DTM; once
//                      accepted (state Destroyed) the frame lets it go; a
//                      later call gets a new one
//   D key              IDtmChannel::GetChannels: Count, and Item by the key as
//                      a number and as a text (each item's GetChannelPath; a
//                      key that names no channel: E_INVALIDARG)
// The DTM's channel object, as a frame calls it:
//   P document / K id / T tag   IChannelConfiguration::SetParameterXML /
//                      SetChannelId / SetChannelTag, each followed by
//                      GetParameterXML, GetChannelId, GetChannelTag,
//                      GetChannelPath, GetChannelModes, IsChannelProtected
//   A tag / R tag      IFdtChannelSubTopology::OnAddChild / OnRemoveChild
//   b how tag          ValidateAddChild (how even) / ValidateRemoveChild (odd)
//   n invokeId         IFdtChannelSubTopology::ScanRequest
//   W list             IFdtChannelSubTopology2::SetChildrenAdresses
//   C kind invokeId protocol request   the channel's own IFdtCommunication:
//                      kind modulo 8: 0 ConnectRequest (with a sink that takes
//                      every answer), 1 DisconnectRequest, 2 TransactionRequest,
//                      3 Abort(invokeId as the reference), 4
//                      GetSupportedProtocols, 5-7 SequenceBegin, SequenceStart,
//                      SequenceEnd (invokeId as the reference)
//   N invokeId request / X invokeId   IFdtChannelScan::ScanRequest / CancelAction
//   B data / Q request IFdtFunctionBlockData::SetFunctionBlockData / GetFailSafeData
// Each answer of a channel object is S_OK (with a flag TRUE or FALSE) or a
// failure it logged (E_FAIL or the framework error's HRESULT).
// The frame's answers, the label, the private dialogs, the lock of another
// instance and the parameters are put back at the end; a DTM whose language
// moved is replaced.
// The channel object is created for the input (modes: communication) and
// released at its end. Checks besides the answers: Environment2 takes no
// version text that is no XML document; an accepted Environment
// or InitNew leads on to Running and Configured with the sound documents
// (after an Environment: once for each list of Environment calls that a new
// DTM took, as the same calls end the same way); a refused one leaves the
// state as it was (and no device type); the configured DTM stays Configured
// with the lock given back.
Outcome FrameDocuments(const std::uint8_t* data, std::size_t size);

// The wire: a configured DTM whose communication is set (IDtm::SetCommunication)
// with a channel whose answers come from the input (WireChannel.h) is driven
// through the calls of the input. Every input starts with the communication
// set and no connection: at the end of an input the controls close (every
// request ended, no method running), the rest of the input's script is set
// aside, the answers the channel still held go out (to a provider with no
// request waiting) and the DTM's worker closes the connection as the release
// does (a sound disconnect); the next input starts with the DTM's own reset
// for a new communication (SetCommunication: the device's identity
// and the online consistency forgotten, the optimizer's marks cleared, the
// provider and the HART access set up again), so that each input reaches
// the device check with its own answers. Where the input asks for it (record
// Z) or the DTM could not be put back so (something still queued or running,
// a connection that did not close, the worker stopped), the frame takes the
// communication back (PrepareToReleaseCommunication, ReleaseCommunication;
// the channel then delivers what it still held) and sets it anew
// (SetCommunication), still within that input: what an input reaches does
// not depend on the input before it. Records as ControlSession's (its calls
// all apply, now with a device behind the DTM), and:
//   U invokeId           IDtmOnlineParameter::UploadRequest
//   D invokeId           DownloadRequest
//   C invokeId           CancelAction
//   A                    the frame's channel ends the connection on its own
//   P protocols          the channel's answer to GetSupportedProtocols
//   E how                the frame takes the communication back and sets it
//                        anew here (PrepareToReleaseCommunication,
//                        ReleaseCommunication, SetCommunication); how
//                        modulo 3: 0 waits for OnPreparedToReleaseCommunication
//                        before the release, 1 makes the three calls in one
//                        turn and then serves its loop until the accepted
//                        preparation ends, 2 the same, but the input's next
//                        calls come before that end (the input's end waits
//                        for it); within 30 s; any call may refuse
//   H                    the connection's set-up is answered by a sound
//                        device (the simulated transmitter), not by the
//                        script: each connect, and the identity check
//                        (command 0) right after it, take no answer of the
//                        input (wherever the record stands)
//   Z                    at the end of the input the frame takes the
//                        communication back (wherever the record stands)
// The channel's answers, in the order the requests come (wherever the
// records stand); the first field is the timing: n now (also empty),
// l<ms> late by that many milliseconds, d twice, o out of order, v never,
// f the request refused:
//   R timing code status data          a sound answer with the request's
//                        own command number, response code, device status
//                        and data (each unit of the text a byte: its low 8
//                        bits, so that U+011E and U+011F stand for the
//                        separators' bytes, any length)
//   B timing command code status data  the same naming another command (to
//                        a connect or a disconnect: a data exchange
//                        response in place of theirs)
//   S timing value status data         a reply whose status is the HART
//                        master's communication status `value` (a failure
//                        the frame reports) in place of a command response
//   T timing text        the text as the response document (on a connect,
//                        a U+001D divides the version document from it)
//   X timing error descriptor          the channel's communication-error
//                        document with that FDT communication error (1
//                        abort, 2 noConnection, 3 invalidCommunicationReference,
//                        4 notSupportedFeature, 5 busy, 6 noParallelServices,
//                        7 timeout (also an empty field), 8 noPendingRequest,
//                        9 dtmSpecific, 10 unknownError, 11
//                        sequenceTimeExpired, others an empty one); to a
//                        disconnect, the disconnect response carrying it
// Time: the platform's clock stands still while a wire input runs, and the
// harness moves it only when the DTM waits and nothing else can move: no
// answer due, no request or message since the last look, and every other
// thread of the platform blocked in one of its waits; then it jumps to the
// next late answer or past the DTM's longest wait. Waits for an answer that
// does not come cost no real time, an answer given in time never comes late
// on a loaded machine, and an input takes the same turns however fast the
// machine is. The clock is installed for the process at the first input of
// any entry; the other entries let it run.
// Checks besides the calls' answers: SetCommunication, the release and
// the worker's end come within bounds; every accepted upload and download
// ended exactly once; the state is Configured after the release, or
// CommunicationSet (no connection) where the communication is kept, and the
// data-set lock given back; without a finished upload, an accepted download, an accepted edit
// action, a method or a queued read the saved data set is as it was. At most 400 records.
// Accepted when an upload or a download ended with success, or a control's
// call was accepted (as ControlSession counts them).
Outcome Wire(const std::uint8_t* data, std::size_t size);

// For the seeds of Wire: the calls run with a sound device answering in
// place of the script; the calls with the records of the answers given
// after them (and those answers into `given`, when asked). `device` answers a
// command and its data with a response code, a device status and reply data.
struct WireAnswer;
using WireDevice = std::function<void(std::uint8_t command, const std::vector<std::uint8_t>& data,
                                      std::uint8_t& responseCode, std::uint8_t& deviceStatus,
                                      std::vector<std::uint8_t>& reply)>;
std::string WireSeed(const std::string& calls, const WireDevice& device, std::vector<WireAnswer>* given = nullptr);

// A wire input's answer records as the channel takes them, in their order
// (for the check that a stored seed means what it was written from).
std::vector<WireAnswer> WireAnswers(const std::uint8_t* data, std::size_t size);

// The files read at start, through the code that reads them; the first byte
// names the file, the rest is its content:
//   r  the registry file of the frame's work folder (the platform's registry
//      reader): refused with a message, or taken, and then written and read
//      back as it was
//   l  NLS/Language.xml, into a new language table for each input (the
//      process-wide one stays as it is) in English, German and by code
//   s  XML/DTMSettings.xml and
//   b  XML/DTMInfo.xml: a new DTM object whose library folder holds the file
//      (the other files as shipped; the branding data is read from there
//      too, as the DTM library reads it from its own folder) starts, reaches
//      Configured and answers IDtmInformation::GetInformation S_OK or
//      E_FAIL; branding data without the KR70 among its device types may
//      have InitNew refuse the KR70, which then leaves the state as it was
//   x  a schema of the frame's schema folder (up to a NUL byte), then a
//      document in its namespace x-schema:FuzzSchema.xml (after the NUL;
//      without one an empty FDT element): a new XML loader for each input
//      takes the folder into its empty schema cache and loads the document
//      validating; accepted when the schema was taken and the document valid
Outcome StartFiles(const std::uint8_t* data, std::size_t size);

// The text a text entry point hands to the DTM: input that starts with the
// UTF-16LE byte-order mark FF FE is taken as UTF-16LE code units (any unit,
// unpaired surrogates and NUL included; an odd last byte is dropped);
// other input as UTF-8, where a byte that does not start a well-formed
// sequence stands for the code point of its own value.
std::u16string InputText(const std::uint8_t* data, std::size_t size);

// Seeds for the fuzzers, from a DTM object set up as above: the data set a
// configured DTM saves, and its parameter document (UTF-8).
std::string SavedDataSet();
std::string OwnParameterDocument();

// Releases the DTM objects and ends the environment (the fake frame's
// thread, the temporary folders). To be called before main returns (the
// tests' global tear-down); an entry point called afterwards sets
// everything up again.
void Shutdown();

// For the fuzz targets, whose main belongs to libFuzzer: when the process
// exits normally it ends at once with status 0, without Shutdown and without
// the destructors of static objects (see the .cpp). A crash, a timeout or a
// finding still ends it as libFuzzer reports them; the temporary folders are
// left behind. Call before the first input.
void EndProcessWithoutTeardown();

// An entry point, as the fuzz targets name it (KR70_FUZZ_ENTRY).
using EntryPoint = Outcome (*)(const std::uint8_t*, std::size_t);

// The DTM target of that name (Load, SetParameters, Config, ControlSession,
// FrameFunctions, FrameDocuments, StartFiles, Wire, ControlObjects); null
// for any other name.
EntryPoint EntryNamed(const std::string& target);

// For the fuzz targets, before the first input: runs the entry on an empty
// input, so that the environment and the entry's DTM objects are set up
// (and, for Wire, the communication set and kept) before libFuzzer's first
// input, which then meets them as every later input does: the first
// input's own work is no longer mixed with the process's set-up, and its
// trace and coverage are those it has anywhere in the run. What the process
// builds once, on first use, is built here too, by sound inputs of the
// target: for Wire, a sound upload and a sound download (each answered by a
// new simulated transmitter, then the same answers given by a script, as an
// input gives them), which fill what the DTM keeps of a transfer for the
// process (the validated audit events, the connect request's schema
// version, the request templates) and what the wire's channel keeps of the
// DTM's requests; for Load, SetParameters and Config the documents their
// seeds are written from; for the others their stored seeds
// (tools/fuzz/seeds/<target>: the shared descriptions, language texts,
// function lists, the controls' layouts and the schemas their calls reach
// first). These inputs are not recorded (KR70_FUZZ_RECORD) and are marked
// apart in the trace. Without it a process's first input allocates a third
// more than the same input later (a wire upload: some 10,200 allocations
// against 7,600), and the fuzzer keeps inputs for where they ran.
void WarmUp(EntryPoint entry);

// What a fuzz target's LLVMFuzzerInitialize does (and the replay program,
// ReplayMain.cpp): EndProcessWithoutTeardown, then WarmUp.
void PrepareProcess(EntryPoint entry);

} // namespace kr70fuzz
