#pragma once
// Building and describing VARIANTs in tests.
#include <initializer_list>
#include <string>
#include <vector>

#include "remote/UniqueVariant.h"

remote::UniqueVariant I4(LONG v);
remote::UniqueVariant I2(SHORT v);
remote::UniqueVariant R8(double v);
remote::UniqueVariant Bool(bool v);
remote::UniqueVariant Text(const wchar_t* v);
remote::UniqueVariant Null();
remote::UniqueVariant Date(double v);
remote::UniqueVariant Array(std::vector<remote::UniqueVariant> items);

// "VT_I4 42", "VT_BSTR 'x'", "[VT_I4 1, VT_BSTR 'a']": type and value, for comparisons.
std::wstring Describe(const VARIANT& v);
