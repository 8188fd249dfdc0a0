// CModelService<T>: one service of the device model, by its type, for a part
// or a request that uses that service alone. It names the service, not the
// device model: whoever holds it reaches nothing else of the model.
//
// Rules: the service is looked up at each call (Get): the device model
// creates its services when it is initialized, so Get answers null before
// that, and always without a device model.
//
// Lock: none; the service states its own.
// Lives on: any thread the service allows; the holder is copied freely (it
// keeps the device model's address, which lives as long as the DTM object).
#pragma once

#include "Dtm/DeviceModel/IDeviceModel.h"

template <class TService>
class CModelService
{
public:
    using Getter = TService* (IDeviceModel::*)();
    CModelService(IDeviceModel* model, Getter get) : m_model(model), m_get(get) {}

    // The service, or null (no device model, or not initialized yet).
    TService* Get() const { return m_model != nullptr ? (m_model->*m_get)() : nullptr; }

private:
    IDeviceModel* m_model;
    Getter m_get;
};
