// A function of the DTM's function list without a user interface of its
// own: its entry is enabled by the DTM's state (availability mode), always
// visible, never checked, and labelled by a language key when it has one.
//
// Availability modes (EFunctionAvailability): 0 enabled only while
// communication is set (states GoingOffline, Online, GoingOnline,
// CommunicationSet), 1 enabled only while it is not, 2 (and any other value)
// always. The operation phase does not change any answer.
//
// The state source is the DTM's status (not owned); the function manager
// sets it when it registers the function, before anything asks. A function
// whose mode needs the state but has no source answers as if communication
// were not set.
//
// Lives on: the asking thread; the fields do not change after registration.
#pragma once

#include "Dtm/Functions/IFunction.h"

class IDTMStatus;

enum EFunctionAvailability : LONG
{
    FunctionAvailability_communicationSet = 0,
    FunctionAvailability_communicationNotSet = 1,
    FunctionAvailability_always = 2,
};

class CFunctionBase : public IFunction
{
public:
    explicit CFunctionBase(LONG functionId);
    ~CFunctionBase() override = default;

    CFunctionBase(const CFunctionBase&) = delete;
    CFunctionBase& operator=(const CFunctionBase&) = delete;

    void SetStateSource(IDTMStatus* stateSource);
    void SetAvailability(LONG mode);
    // Stores the language key of the label; the entry's label is computed from then on.
    void SetLabel(const _bstr_t& labelKey);
    bool IsCommunicationSet();

    LONG GetFunctionId() override;
    bool IsAvailable(EOperationPhase phase) override;
    bool IsVisible(EOperationPhase phase) override;
    bool IsChecked(EOperationPhase phase) override;
    bool HasDynamicLabel() override;
    // The current language's text of the label key; the key itself when the
    // language has no text for it.
    _bstr_t GetLabel() override;

private:
    LONG m_functionId;
    IDTMStatus* m_stateSource = nullptr;
    LONG m_availability = FunctionAvailability_always;
    _bstr_t m_labelKey{u""};
    bool m_hasLabel = false;
};
