// The WebView2 SDK header, included the way the program includes it: the COM declarations it
// expects first, then WebView2.h of the package the build restored.
#pragma once

#include <windows.h>
// Before WebView2.h, which uses them without including them.
#include <oaidl.h>
#include <objidl.h>
// After them:
#include <WebView2.h>
