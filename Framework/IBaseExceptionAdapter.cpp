/*
 * Defines the adapter's special members outside the class, so its virtual destructor has one
 * definition here.
 */
#include "Framework/IBaseExceptionAdapter.h"

IBaseExceptionAdapter::IBaseExceptionAdapter() = default;

IBaseExceptionAdapter::IBaseExceptionAdapter(const IBaseExceptionAdapter&) = default;

IBaseExceptionAdapter& IBaseExceptionAdapter::operator=(const IBaseExceptionAdapter&) = default;

IBaseExceptionAdapter::~IBaseExceptionAdapter() = default;
