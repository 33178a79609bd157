#pragma once

namespace TestSupport
{
/** Has Xlib ignore X errors, as JUCE has it do in a real application (IgnoreXErrors.cpp). */
void ignoreXErrors();
} // namespace TestSupport
