#pragma once
// Where a row's document comes from and where its copy goes: the one place
// that builds them, for the copy call and for the import file's line alike,
// so that the line never names a path where no copy went.
#include <functional>
#include <string>

namespace module {

// The target folder "Integracion" under a company's base path.
std::wstring TargetFolder(const std::wstring& base);

// A copy's path under the target folder, from its row's copy name.
std::wstring CopyTarget(const std::wstring& base, const std::wstring& copyName);

struct RowPaths {
  std::wstring source;
  std::wstring target;
};

// A row's paths, its values read by column name (trimmed by the caller).
RowPaths PathsOfRow(const std::wstring& base,
                    const std::function<std::wstring(const wchar_t* column)>& value);

}  // namespace module
