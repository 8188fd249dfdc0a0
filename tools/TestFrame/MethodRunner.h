// The test frame's device methods (CTestFrame::RunMethod and its helpers in
// MethodRunner.cpp): a method started as the online control starts it, its
// pages shown as text and answered as scripted.
#pragma once

#include <string>

namespace testframe
{

// Why a scripted answer does not have the form "button[:tag=value,...]" with
// a button of the DTM's method pages; empty when it has.
std::string CheckAnswerForm(const std::string& answer);

} // namespace testframe
